#pragma once

#include <memory>
#include <string>
#include <vector>

#include "trellis/plugin.hpp"

namespace trellis::plugins::single_instance {

// Receives the argument list and working directory of a later launch of the program.
using SecondInstanceCallback = void (*)(App& app, std::vector<std::string> args, std::string cwd);

std::unique_ptr<Plugin> init(SecondInstanceCallback callback);

}  // namespace trellis::plugins::single_instance
