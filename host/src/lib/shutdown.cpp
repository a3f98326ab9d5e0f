#include "host.hpp"
#include "sidecar.hpp"

namespace app_lib {

// The agent is killed on the way out; nothing waits for it.
void stop_sidecar_on_exit(trellis::App& app, const trellis::RunEvent& event) {
    if (!std::holds_alternative<trellis::run_event::Exit>(event) &&
        !std::holds_alternative<trellis::run_event::ExitRequested>(event))
        return;
    std::optional<trellis::plugins::shell::CommandChild> child;
    {
        auto lock = app.state<Sidecar>().child.lock();
        child.swap(*lock);
    }
    if (child) (void)child->kill();
}

}  // namespace app_lib
