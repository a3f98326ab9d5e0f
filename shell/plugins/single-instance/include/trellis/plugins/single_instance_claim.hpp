#pragma once
// Asking for the application's name on the session bus, apart from the plug-in so that a program
// can do it first thing, linking nothing but GIO: a later launch then ends before the rest of the
// program is even loaded.

#include <gio/gio.h>

#include <string>
#include <vector>

#include "trellis/glib/handle.hpp"
#include "trellis/result.hpp"

namespace trellis::plugins::single_instance {

// The launch that goes on: the first one, or one that runs alone. `application` owns the name,
// or is registered without a session bus; it is empty when the bus refused the name. Connect to
// its "command-line" signal before the main context first runs: later launches are answered from
// there.
struct Primary {
    glib::GObjectPtr<GApplication> application;
};

// Registers `id` (G_APPLICATION_HANDLES_COMMAND_LINE). When another process owns it, hands it
// `args` (the program path first) and the working directory and ends this process with its
// answer: then it does not return. Every argument is handed over as it is, options of GLib's own
// ("--gapplication-service") too. Without a session bus, or when the bus refuses the name, a
// warning on standard error and a lone Primary. Fails only for an id that is not valid.
Result<Primary> claim(const std::string& id, const std::vector<std::string>& args);

}  // namespace trellis::plugins::single_instance
