#pragma once
// The command table of a plug-in (and of the shell's own command groups): one entry per command,
// its name and its handler. Adding a command is adding an entry.

#include <functional>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "trellis/result.hpp"

namespace trellis {

class App;
struct PluginCommand;

// Takes an admitted request (main thread). It answers through `command.request.responder`, at
// once or later: a handler that waits for a download, a dialog or a child process moves the
// responder out and answers from wherever the work ends, on any thread.
using CommandHandler = std::function<void(App&, PluginCommand&)>;

// A handler that answers at once: a value resolves the call, an error rejects it with its text.
using AnswerHandler = std::function<Result<nlohmann::json>(App&, const PluginCommand&)>;

struct Command {
    std::string name;
    CommandHandler run;
};

// An entry whose handler answers at once.
Command answering(std::string name, AnswerHandler handler);

using Commands = std::vector<Command>;

// Runs the command of that name; false, with the request untouched, when none has that name.
bool run_command(std::span<const Command> commands, App& app, PluginCommand& command);

}  // namespace trellis
