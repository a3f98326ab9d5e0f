/*
 * Gathers the shell's five core command groups in a fixed order. The event and channel groups keep
 * references to the given registry and table, which must outlive them.
 */
#include "commands/group.hpp"

namespace trellis::commands {

std::vector<std::unique_ptr<Plugin>> core_groups(detail::EventRegistry& events, detail::ChannelTable& channels) {
    std::vector<std::unique_ptr<Plugin>> groups;
    groups.push_back(app_group());
    groups.push_back(event_group(events));
    groups.push_back(resources_group());
    groups.push_back(channel_group(channels));
    groups.push_back(window_group());
    return groups;
}

}  // namespace trellis::commands
