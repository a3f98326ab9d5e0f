#pragma once
// Where the running program lies. Safe from any thread.

#include <filesystem>

#include "trellis/result.hpp"

namespace trellis {

// The full path of the running executable.
Result<std::filesystem::path> executable_path();

// The app's resource folder: the folder that holds the executable.
Result<std::filesystem::path> resource_dir();

}  // namespace trellis
