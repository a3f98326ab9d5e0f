/*
 * Carries out a page's "spawn" and "kill" commands. spawn reads program, args, sidecar and an
 * onEvent channel from the request, and checks them against the merged rules of the command's
 * scopes. It then starts the program with only the validated arguments and records the child under
 * its pid together with the requesting page. A task forwards each event to the channel as JSON and
 * removes the record once the events end. kill acts only on a pid that the same page started. The
 * pid map is shared with the forwarding tasks through children_ and locked for each access.
 */
#include "trellis/plugins/shell/page_children.hpp"

#include <filesystem>
#include <limits>
#include <type_traits>
#include <variant>

#include "trellis/channel.hpp"
#include "trellis/plugins/shell/spawn_scope.hpp"
#include "trellis/tasks.hpp"
#include "trellis/utf8.hpp"

namespace trellis::plugins::shell {
namespace {

// A missing or null key gives an empty list; any item that is not text fails the whole list.
Result<std::vector<std::string>> text_list(const Arguments& args, std::string_view key) {
    auto value = args.optional(key);
    if (!value) return value.error();
    std::vector<std::string> texts;
    if (value->is_null()) return texts;
    if (!value->is_array()) return args.invalid(key, "expected a list of texts");
    for (const auto& item : *value) {
        if (!item.is_string()) return args.invalid(key, "expected a list of texts");
        texts.push_back(item.get<std::string>());
    }
    return texts;
}

// A missing or null key means false.
Result<bool> flag(const Arguments& args, std::string_view key) {
    auto value = args.optional(key);
    if (!value) return value.error();
    if (value->is_null()) return false;
    if (!value->is_boolean()) return args.invalid(key, "expected a boolean");
    return value->get<bool>();
}

// The rules of every scope that the admitted grant carries, together. A scope that the
// catalogue's compiler did not make allows nothing.
SpawnScope merged(const std::vector<acl::CommandScope>& scopes) {
    std::vector<const SpawnScope*> compiled;
    for (const auto& scope : scopes)
        if (const auto* rules = dynamic_cast<const SpawnScope*>(scope.compiled.get())) compiled.push_back(rules);
    return SpawnScope::joined(compiled);
}

// An absent value becomes JSON null.
nlohmann::json optional_number(const std::optional<int>& value) {
    return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

}  // namespace

// Example: a Terminated event with code 0 gives
// {"event":"Terminated","payload":{"code":0,"signal":null}}. Output lines pass through valid_utf8;
// error messages do not.
nlohmann::json event_json(const CommandEvent& event) {
    return std::visit(
        [](const auto& e) -> nlohmann::json {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, command_event::Stdout>)
                return {{"event", "Stdout"}, {"payload", valid_utf8(e.line)}};
            else if constexpr (std::is_same_v<E, command_event::Stderr>)
                return {{"event", "Stderr"}, {"payload", valid_utf8(e.line)}};
            else if constexpr (std::is_same_v<E, command_event::Error>)
                return {{"event", "Error"}, {"payload", e.message}};
            else
                return {{"event", "Terminated"},
                        {"payload", {{"code", optional_number(e.code)}, {"signal", optional_number(e.signal)}}}};
        },
        event);
}

Result<nlohmann::json> PageChildren::spawn(const PluginCommand& command) {
    const Arguments args(command.request);
    auto program = args.text("program");
    if (!program) return program.error();
    auto arguments = text_list(args, "args");
    if (!arguments) return arguments.error();
    auto sidecar = flag(args, "sidecar");
    if (!sidecar) return sidecar.error();
    auto channel = Channel::from_argument(command.request, "onEvent");
    if (!channel) return channel.error();

    // Only the arguments the rule validated reach the program. With one validator and the args
    // ["a","b"], the program starts with ["a"] alone.
    auto allowed = check_spawn(merged(command.scopes),
                               SpawnRequest{.program = *program, .sidecar = *sidecar, .args = *arguments});
    if (!allowed) return allowed.error();
    // One of the app's programs lies beside the executable under the last part of its name.
    auto child_command = allowed->sidecar
                             ? Command::sidecar(std::filesystem::path(allowed->program).filename().string())
                             : Result<Command>(Command(std::string(allowed->program)));
    if (!child_command) return child_command.error();
    child_command->args(allowed->args);
    auto spawned = child_command->spawn();
    if (!spawned) return spawned.error();

    // The pid is read before the child is moved into the map.
    const pid_t pid = spawned->child.pid();
    // The entry is recorded before the forwarder starts, so the forwarder's erase always comes
    // after it.
    children_->lock()->emplace(pid, Entry{command.request.page, std::move(spawned->child)});
    auto events = std::make_shared<EventReceiver>(std::move(spawned->events));
    auto forwarding = spawn_task([events, channel = *channel, children = children_, pid] {
        while (auto event = events->recv()) channel.send(event_json(*event));
        // Erasing destroys the CommandChild, which closes the child's stdin.
        children->lock()->erase(pid);
    });
    if (!forwarding) {
        // Without its forwarder nobody would hear the child: end it rather than leave it running.
        if (auto entry = children_->lock()->extract(pid)) (void)entry.mapped().child.kill();
        return forwarding.error();
    }
    // The answer is the pid as a JSON number.
    return nlohmann::json(pid);
}

Result<nlohmann::json> PageChildren::kill(const PluginCommand& command) {
    const Arguments args(command.request);
    // The limit passed is the largest pid_t, which the cast below relies on.
    auto pid = args.number("pid", static_cast<std::uint64_t>(std::numeric_limits<pid_t>::max()));
    if (!pid) return pid.error();
    // The lock is held through the kill, so the forwarder cannot erase the entry in the meantime.
    auto children = children_->lock();
    auto found = children->find(static_cast<pid_t>(*pid));
    // An unknown pid and another page's pid give the same error.
    if (found == children->end() || found->second.page != command.request.page)
        return Error{"no child process " + std::to_string(*pid) + " started by this page"};
    if (auto killed = found->second.child.kill(); !killed) return killed.error();
    return nlohmann::json(nullptr);
}

}  // namespace trellis::plugins::shell
