#include <string_view>
#include <vector>

#include "host.hpp"
#include "lib/secret_commands.hpp"
#include "sidecar.hpp"

namespace app_lib {
namespace {

// One of the host's own commands: the page sends its name without the "plugin:" prefix. The
// handler answers through `request.responder`, at once or later from any thread.
struct HostCommand {
    std::string_view name;
    void (*run)(trellis::InvokeRequest& request);
};

void answer_sidecar_info(trellis::InvokeRequest& request) {
    request.responder.resolve(sidecar_info(request.app->state<SidecarState>()));
}

// One line per command.
const std::vector<HostCommand> host_commands = {
    {"sidecar_info", answer_sidecar_info},
    {"secret_get", secret_get},
    {"secret_set", secret_set},
    {"secret_delete", secret_delete},
};

}  // namespace

// The whole command text, byte for byte: first its length, then its bytes. Case matters and
// nothing is trimmed; an unknown command leaves the request untouched.
bool handle_invoke(trellis::InvokeRequest& request) {
    const std::string_view command = request.command;
    for (const HostCommand& entry : host_commands) {
        if (entry.name.size() != command.size() || entry.name != command) continue;
        entry.run(request);
        return true;
    }
    return false;
}

}  // namespace app_lib
