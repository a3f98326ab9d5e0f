#pragma once

#include <memory>

#include "trellis/plugin.hpp"

namespace trellis::plugins::updater {

// The self-update component. It has no commands yet; its catalogue is the manifest's.
std::unique_ptr<Plugin> init();

}  // namespace trellis::plugins::updater
