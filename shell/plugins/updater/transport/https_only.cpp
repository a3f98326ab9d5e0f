/*
 * This build never allows plain HTTP, not even to the loopback address.
 */
#include "trellis/plugins/updater/transport.hpp"

namespace trellis::plugins::updater {

bool plain_http_to_loopback_allowed() { return false; }

}  // namespace trellis::plugins::updater
