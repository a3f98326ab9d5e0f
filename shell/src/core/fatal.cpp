/*
 * fatal writes one line to stderr and ends the process at once with fatal_exit_code, without
 * running destructors. install_fatal_handlers routes uncaught exceptions there.
 */
#include "trellis/fatal.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

namespace trellis {

void fatal(std::string_view message) {
    std::string line(message);
    line += '\n';
    // stdout is flushed first, so earlier output appears before the message.
    std::fflush(stdout);
    // One write, so lines of other threads cannot split the message.
    ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
    (void)written;
    std::_Exit(fatal_exit_code);
}

namespace {

[[noreturn]] void on_terminate() {
    if (auto current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::exception& e) {
            // A std::exception reports its own message.
            fatal(e.what());
        } catch (...) {
        }
    }
    // A non-standard exception, or a terminate call with no exception, gives this generic message.
    fatal("the program ended on an unknown error");
}

}  // namespace

void install_fatal_handlers() { std::set_terminate(on_terminate); }

}  // namespace trellis
