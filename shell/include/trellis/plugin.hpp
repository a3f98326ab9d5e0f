#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "trellis/ipc.hpp"
#include "trellis/result.hpp"
#include "trellis/run_event.hpp"

namespace trellis {

class App;

// A command addressed to a plug-in ("plugin:<name>|<command>") that has passed the access check.
struct PluginCommand {
    std::string_view name;
    InvokeRequest& request;
};

// A component added to the application by name. Every method runs on the main thread.
class Plugin {
public:
    virtual ~Plugin() = default;

    virtual std::string_view name() const = 0;

    // Runs once while the application is built, in list order; a failure fails the build.
    virtual Result<void> setup(App&) { return {}; }

    // Scripts run in every page at document creation, before the page's own scripts.
    virtual std::vector<std::string> page_scripts() const { return {}; }

    // Sees every run event before the application's run-event callback.
    virtual void on_event(App&, const RunEvent&) {}

    // Runs one of the plug-in's commands; false when it has no command of that name.
    virtual bool invoke(App&, PluginCommand&) { return false; }
};

}  // namespace trellis
