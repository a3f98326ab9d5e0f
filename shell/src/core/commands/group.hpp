#pragma once
// The shell's own command groups ("plugin:app|version", "plugin:event|listen", ...). They are
// registered before the plug-ins and answer like them, from the same kind of command table.

#include <memory>
#include <string>
#include <vector>

#include "pages/channels.hpp"
#include "pages/events.hpp"
#include "trellis/commands.hpp"
#include "trellis/plugin.hpp"

namespace trellis::commands {

class CommandGroup final : public Plugin {
public:
    CommandGroup(std::string name, Commands commands) : name_(std::move(name)), commands_(std::move(commands)) {}

    std::string_view name() const override { return name_; }
    std::span<const Command> commands() const override { return commands_; }

private:
    std::string name_;
    Commands commands_;
};

std::unique_ptr<Plugin> app_group();
std::unique_ptr<Plugin> event_group(detail::EventRegistry& events);
std::unique_ptr<Plugin> resources_group();
std::unique_ptr<Plugin> channel_group(detail::ChannelTable& channels);
std::unique_ptr<Plugin> window_group();

// Every group, for the app's bookkeeping.
std::vector<std::unique_ptr<Plugin>> core_groups(detail::EventRegistry& events, detail::ChannelTable& channels);

}  // namespace trellis::commands
