#pragma once
// The page's commands of the child-process plug-in: "spawn" starts a program that the grant's
// command scope allows and streams its events to a channel of the page; "kill" ends a child that
// the same page started.

#include <map>
#include <memory>

#include <nlohmann/json.hpp>

#include "trellis/app.hpp"
#include "trellis/guarded.hpp"
#include "trellis/plugin.hpp"
#include "trellis/plugins/shell/child.hpp"

namespace trellis::plugins::shell {

// The event as the page receives it: {"event": "Stdout"|"Stderr"|"Error"|"Terminated",
// "payload": the line, the message, or {"code", "signal"}}. Lines that are not UTF-8 carry
// U+FFFD in place of each invalid part.
nlohmann::json event_json(const CommandEvent& event);

class PageChildren {
public:
    // Arguments: "program" (text), "args" (list of texts, optional), "sidecar" (optional
    // boolean: one of the app's programs beside the executable), "onEvent" (a channel).
    // Answers the child's process id. Main thread.
    Result<nlohmann::json> spawn(const PluginCommand& command);
    // Arguments: "pid". Main thread.
    Result<nlohmann::json> kill(const PluginCommand& command);

private:
    struct Entry {
        PageRef page;
        CommandChild child;
    };
    using Children = Guarded<std::map<pid_t, Entry>>;
    // Shared with the tasks that forward each child's events until it has ended.
    std::shared_ptr<Children> children_ = std::make_shared<Children>();
};

}  // namespace trellis::plugins::shell
