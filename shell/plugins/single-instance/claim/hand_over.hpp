#pragma once
// A later launch hands its argument list to the running instance the way a GApplication hands
// over its command line (org.gtk.Application.CommandLine with the working directory, answered
// with the exit status), but with every wait bounded and the owner's going away told apart from
// its silence. Main thread of a launch that does not own the name.

#include <gio/gio.h>

#include <chrono>
#include <string>
#include <variant>
#include <vector>

#include "trellis/result.hpp"

namespace trellis::plugins::single_instance {

// The running instance took the arguments and answered: this launch ends with `status`.
struct Answered {
    int status;
};
// Nobody answers for the name any more (the owner ended or gave the name up): claim it again.
struct OwnerGone {};
// No answer came before the deadline.
struct NotAnswered {
    enum class Arguments {
        kept,  // never sent: the running instance does not get them
        sent,  // sent unanswered: the running instance may have them or still take them
    };
    Arguments arguments;
};
using HandOver = std::variant<Answered, OwnerGone, NotAnswered, Error>;

// Asks the owner of `id` first whether its main loop answers at all, and only then sends `args`
// (the program path first) with the working directory; waits for each answer until `deadline`.
HandOver hand_over(GDBusConnection* bus, const std::string& id, const std::vector<std::string>& args,
                   std::chrono::steady_clock::time_point deadline);

}  // namespace trellis::plugins::single_instance
