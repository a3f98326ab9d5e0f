#include "commands/group.hpp"

namespace trellis::commands {

bool CommandGroup::invoke(App& app, PluginCommand& command) {
    auto it = commands_.find(command.name);
    if (it == commands_.end()) return false;
    auto answer = it->second(app, command.request);
    if (answer)
        command.request.responder.resolve(*answer);
    else
        command.request.responder.reject(answer.error().message);
    return true;
}

std::vector<std::unique_ptr<Plugin>> core_groups() {
    std::vector<std::unique_ptr<Plugin>> groups;
    groups.push_back(app_group());
    groups.push_back(event_group());
    groups.push_back(resources_group());
    groups.push_back(channel_group());
    return groups;
}

}  // namespace trellis::commands
