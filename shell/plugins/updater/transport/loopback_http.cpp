// For test builds only: their release server runs on 127.0.0.1 without TLS.
#include "trellis/plugins/updater/transport.hpp"

namespace trellis::plugins::updater {

bool plain_http_to_loopback_allowed() { return true; }

}  // namespace trellis::plugins::updater
