#include "host.hpp"
#include "sidecar.hpp"

namespace app_lib {

bool handle_invoke(trellis::InvokeRequest& request) {
    if (request.command == "sidecar_info") {
        request.responder.resolve(sidecar_info(request.app->state<SidecarState>()));
        return true;
    }
    return false;
}

}  // namespace app_lib
