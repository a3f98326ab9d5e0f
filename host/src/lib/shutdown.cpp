#include "host.hpp"
#include "sidecar.hpp"

namespace app_lib {

// The first of the two exit events ends the agent at once; nothing waits for it. Dropping the
// handle closes the agent's standard input.
void stop_sidecar_on_exit(trellis::App& app, const trellis::RunEvent& event) {
    if (!std::holds_alternative<trellis::run_event::Exit>(event) &&
        !std::holds_alternative<trellis::run_event::ExitRequested>(event))
        return;
    auto child = app.state<Sidecar>().child.lock();
    if (!*child) return;
    (void)(*child)->kill();
    child->reset();
}

}  // namespace app_lib
