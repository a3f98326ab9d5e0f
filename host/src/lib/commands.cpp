#include "host.hpp"

namespace app_lib {

bool handle_invoke(trellis::InvokeRequest&) { return false; }

}  // namespace app_lib
