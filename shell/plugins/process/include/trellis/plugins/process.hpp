/*
 * Declares the factory for the "process" plug-in.
 */
#pragma once

#include <memory>

#include "trellis/plugin.hpp"

namespace trellis::plugins::process {

std::unique_ptr<Plugin> init();

}  // namespace trellis::plugins::process
