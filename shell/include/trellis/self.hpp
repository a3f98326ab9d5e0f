#pragma once
// This process as the system sees it. Safe from any thread.

#include <filesystem>
#include <string>
#include <vector>

#include "trellis/result.hpp"

namespace trellis::self {

// The arguments the process was started with, the program path first.
std::vector<std::string> arguments();

// The full path of the running executable.
Result<std::filesystem::path> executable();

}  // namespace trellis::self
