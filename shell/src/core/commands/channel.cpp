/*
 * Builds the command group through which a page empties a channel's queue. The group name and
 * command name are both cut from one constant key of the form "plugin:<group>|<command>".
 */
#include <limits>

#include <nlohmann/json.hpp>

#include "commands/group.hpp"
#include "trellis/app.hpp"

namespace trellis::commands {
namespace {

// "plugin:<group>|<command>"
constexpr std::string_view fetch_key = acl::channel_fetch_command;
// For a key "plugin:x|y", group_start is 7, bar is 8, group_name is "x" and fetch_name is "y".
constexpr std::size_t group_start = std::string_view("plugin:").size();
constexpr std::size_t bar = fetch_key.find('|');
constexpr std::string_view group_name = fetch_key.substr(group_start, bar - group_start);
constexpr std::string_view fetch_name = fetch_key.substr(bar + 1);

// The page calls this when told that a channel holds messages; it gets all of them, oldest first.
Result<nlohmann::json> fetch(detail::ChannelTable& channels, const InvokeRequest& request) {
    Arguments args(request);
    // A channel number is limited to the 32-bit range.
    auto callback = args.number("channel", std::numeric_limits<std::uint32_t>::max());
    if (!callback) return callback.error();
    auto queue = channels.find(request.page, static_cast<std::uint32_t>(*callback));
    // A channel that is unknown for this page, including one opened by another page, gives an
    // invalid-argument error.
    if (!queue) return args.invalid("channel", "this page has no channel " + std::to_string(*callback));
    return nlohmann::json(queue->take());
}

}  // namespace

std::unique_ptr<Plugin> channel_group(detail::ChannelTable& channels) {
    return std::make_unique<CommandGroup>(
        std::string(group_name),
        Commands{answering(std::string(fetch_name), [&channels](App&, const PluginCommand& command) {
            return fetch(channels, command.request);
        })});
}

}  // namespace trellis::commands
