#pragma once

#include <memory>

#include "trellis/plugin.hpp"

namespace trellis::plugins::deep_link {

std::unique_ptr<Plugin> init();

}  // namespace trellis::plugins::deep_link
