#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "trellis/acl.hpp"
#include "trellis/commands.hpp"
#include "trellis/ipc.hpp"
#include "trellis/result.hpp"
#include "trellis/run_event.hpp"

namespace trellis {

class App;

// A command addressed to a plug-in ("plugin:<name>|<command>") that has passed the access check,
// with the limits the plug-in enforces.
struct PluginCommand {
    std::string_view name;
    InvokeRequest& request;
    std::vector<const acl::CommandGrant*> grant;   // the admitted entries, in table order (in the manifest)
    std::vector<acl::CommandScope> scopes;         // of the grant's scope ids, in first-seen order
    std::optional<acl::CommandScope> global_scope;  // of the plug-in
};

// A component added to the application by name. Every method runs on the main thread.
class Plugin {
public:
    virtual ~Plugin() = default;

    virtual std::string_view name() const = 0;

    // What builds the plug-in's permission catalogue, which goes into the manifest with the
    // plug-in; none for a plug-in without commands the page may call.
    virtual acl::CatalogueMaker permissions() const { return nullptr; }

    // The plug-in's commands ("plugin:<name>|<command>"), one entry each.
    virtual std::span<const Command> commands() const { return {}; }

    // Runs once while the application is built, in list order; a failure fails the build.
    virtual Result<void> setup(App&) { return {}; }

    // Scripts run in every page at document creation, before the page's own scripts.
    virtual std::vector<std::string> page_scripts() const { return {}; }

    // Sees every run event before the application's run-event callback.
    virtual void on_event(App&, const RunEvent&) {}

    // Runs one of the plug-in's commands; false, with the request untouched, when it has no
    // command of that name. By default, the entry of `commands()` of that name.
    virtual bool invoke(App& app, PluginCommand& command) { return run_command(commands(), app, command); }

    // A window that keeps to the app's pages did not follow its page to `url` (http, https,
    // mailto or tel); true when the plug-in has taken the URL elsewhere, which ends the offer.
    virtual bool open_elsewhere(App&, std::string_view /*url*/) { return false; }
};

}  // namespace trellis
