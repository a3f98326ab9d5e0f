/*
 * Declares the "shell" plug-in's factory and includes its child-process API.
 */
#pragma once

#include <memory>

#include "trellis/plugin.hpp"
#include "trellis/plugins/shell/child.hpp"

namespace trellis::plugins::shell {

std::unique_ptr<Plugin> init();

}  // namespace trellis::plugins::shell
