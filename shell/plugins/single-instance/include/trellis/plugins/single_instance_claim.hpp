#pragma once
// Asking for the application's name on the session bus, apart from the plug-in so that a program
// can do it first thing, linking nothing but GIO: a later launch then ends before the rest of the
// program is even loaded.

#include <gio/gio.h>

#include <chrono>
#include <string>
#include <vector>

#include "trellis/glib/handle.hpp"
#include "trellis/result.hpp"

namespace trellis::plugins::single_instance {

// The launch that goes on: the first one, or one that runs alone. `application` owns the name,
// or is registered without a session bus. Connect to its "command-line" and "activate" signals
// before the main context first runs: later launches are answered from there.
struct Primary {
    glib::GObjectPtr<GApplication> application;
};

// How long a later launch waits for the running instance to answer: about as long as a D-Bus call
// waits by default, ample for a host that is still starting.
inline constexpr std::chrono::seconds answer_limit{25};

// Asks the session bus for `id` (G_APPLICATION_HANDLES_COMMAND_LINE). When another process owns
// it, hands that process `args` (the program path first) and the working directory and ends this
// process with its answer: then it does not return. Every argument is handed over as it is,
// options of GLib's own ("--gapplication-service") too. An owner that goes away meanwhile is
// replaced: the launches that ask then claim the name again, and the bus gives it to one of them.
// An owner that does not answer within `limit` (stopped, frozen) makes the claim fail, as does a
// bus that fails, or an id that is not valid; the error says whether the arguments went out.
// Without a session bus: a warning on standard error and a lone Primary. Main thread, before the
// main context first runs.
Result<Primary> claim(const std::string& id, const std::vector<std::string>& args,
                      std::chrono::seconds limit = answer_limit);

}  // namespace trellis::plugins::single_instance
