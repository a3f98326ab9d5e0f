#pragma once
// The host's fatal road: the message on standard error and exit code 101. Uncaught exceptions
// and a second use of a poisoned lock end the same way. Safe from any thread.

#include <string_view>

namespace trellis {

inline constexpr int fatal_exit_code = 101;

[[noreturn]] void fatal(std::string_view message);

// Makes an exception that escapes to std::terminate end the process through fatal().
void install_fatal_handlers();

}  // namespace trellis
