#include "host.hpp"

namespace app_lib {

trellis::Result<void> setup_host(trellis::App&) { return {}; }

}  // namespace app_lib
