#include <unistd.h>

#include "host.hpp"
#include "sidecar.hpp"
#include "trellis/executable.hpp"
#include "trellis/fatal.hpp"
#include "trellis/log.hpp"
#include "trellis/plugins/deep_link.hpp"
#include "trellis/plugins/updater.hpp"
#include "trellis/tasks.hpp"

namespace app_lib {
namespace {

namespace deep_link = trellis::plugins::deep_link;
namespace shell = trellis::plugins::shell;

}  // namespace

trellis::Result<void> setup_host(trellis::App& app) {
    // 1. Links of the app's scheme open this program; whether the desktop took it changes nothing.
    (void)deep_link::register_all(app);

    // 2. Every link that arrives from now on is logged and brings window main forward.
    (void)app.listen(std::string(deep_link::new_url_event),
                     [&app](const trellis::Event& event) { handle_deep_link(app, event); });

    // 3. Self-updater: without it start-up goes on, and its commands are not found. None of
    // steps 1-3 keeps the agent from starting.
    if (auto added = app.add_plugin(trellis::plugins::updater::init()); !added)
        trellis::log::error("app_lib", "updater disabled: " + added.error().message);

    // 4. The bearer token of this run.
    auto token = make_token();
    if (!token) return token.error();

    // 5. The agent ships beside the host.
    auto command = shell::Command::sidecar("mondrevix-agent");
    if (!command) return command.error();

    // 6-8. Its environment: the token replaces an inherited one.
    command->env("MONDREVIX_SIDECAR_TOKEN", *token);
    command->env("MONDREVIX_PARENT_PID", std::to_string(::getpid()));
    auto resources = trellis::resource_dir();
    if (!resources) trellis::fatal("resource dir: " + resources.error().message);
    command->env("MONDREVIX_TEMPLATES_DIR", (*resources / "templates").string());

    // 9. It picks its own port.
    command->arg("--port").arg("0");

    // 10. Start it.
    auto spawned = command->spawn();
    if (!spawned) return spawned.error();

    // 11. Keep its handle, so that the way out can end it.
    *app.state<Sidecar>().child.lock() = std::move(spawned->child);

    // 12. Watch its output until it ends, on the task pool; nothing waits for the task.
    auto events = std::make_shared<shell::EventReceiver>(std::move(spawned->events));
    auto watching = trellis::spawn_task([events, &app, secret = std::move(*token)]() mutable {
        watch_sidecar_output(std::move(*events), app, std::move(secret));
    });
    if (!watching) return watching.error();
    return {};
}

}  // namespace app_lib
