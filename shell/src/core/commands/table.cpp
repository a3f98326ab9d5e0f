/*
 * answering wraps a handler that returns a Result into a Command that settles the request's
 * responder: resolve with the value, or reject with the error message. run_command finds a command
 * by name and runs it.
 */
#include <algorithm>

#include <nlohmann/json.hpp>

#include "trellis/commands.hpp"
#include "trellis/plugin.hpp"

namespace trellis {

Command answering(std::string name, AnswerHandler handler) {
    return Command{std::move(name), [handler = std::move(handler)](App& app, PluginCommand& command) {
                       auto answer = handler(app, command);
                       if (answer)
                           command.request.responder.resolve(*answer);
                       else
                           command.request.responder.reject(answer.error().message);
                   }};
}

bool run_command(std::span<const Command> commands, App& app, PluginCommand& command) {
    // The first command with a matching name wins. When none matches, the result is false and the
    // responder is left for the caller to reject.
    auto entry = std::find_if(commands.begin(), commands.end(), [&](const Command& c) { return c.name == command.name; });
    if (entry == commands.end()) return false;
    entry->run(app, command);
    return true;
}

}  // namespace trellis
