#pragma once
// Where the running program lies. Safe from any thread.

#include <filesystem>
#include <string>
#include <vector>

#include "trellis/result.hpp"

namespace trellis {

// The full path of the running executable.
Result<std::filesystem::path> executable_path();

// The arguments the program was started with, the program path first.
std::vector<std::string> program_arguments();

// The app's resource folder: the folder that holds the executable.
Result<std::filesystem::path> resource_dir();

}  // namespace trellis
