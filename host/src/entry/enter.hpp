#pragma once
// The program's start, shared by the shipped entry and test builds of it: claims the name and,
// when this launch goes on, loads the rest of the host from the library beside the executable's
// folder and hands it the application that owns the name, so that this process keeps it.

#include <chrono>

namespace app_lib {

// Returns the process's exit code, or does not return when a later launch has handed over.
// `answer_limit`: how long a later launch waits for the running host to answer.
int enter(int argc, char** argv, std::chrono::seconds answer_limit);

}  // namespace app_lib
