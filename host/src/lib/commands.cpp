#include "host.hpp"
#include "lib/secret_commands.hpp"

namespace app_lib {

// Stand-in until the command table lands.
bool handle_invoke(trellis::InvokeRequest& request) {
    if (request.command == "secret_get") return secret_get(request), true;
    if (request.command == "secret_set") return secret_set(request), true;
    if (request.command == "secret_delete") return secret_delete(request), true;
    return false;
}

}  // namespace app_lib
