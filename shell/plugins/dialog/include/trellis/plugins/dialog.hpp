/*
 * Declares the factory that creates the dialog plug-in component.
 */
#pragma once

#include <memory>

#include "trellis/plugin.hpp"

namespace trellis::plugins::dialog {

std::unique_ptr<Plugin> init();

}  // namespace trellis::plugins::dialog
