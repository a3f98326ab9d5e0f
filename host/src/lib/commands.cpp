#include "host.hpp"
#include "lib/secret_commands.hpp"
#include "sidecar.hpp"

namespace app_lib {

bool handle_invoke(trellis::InvokeRequest& request) {
    if (request.command == "sidecar_info") {
        request.responder.resolve(sidecar_info(request.app->state<SidecarState>()));
        return true;
    }
    // Stand-in until the command table lands.
    if (request.command == "secret_get") return secret_get(request), true;
    if (request.command == "secret_set") return secret_set(request), true;
    if (request.command == "secret_delete") return secret_delete(request), true;
    return false;
}

}  // namespace app_lib
