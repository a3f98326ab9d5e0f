#pragma once

#include <memory>

#include "trellis/plugin.hpp"

namespace trellis::plugins::log {

enum class LevelFilter { Off, Error, Warn, Info, Debug, Trace };

struct Settings {
    LevelFilter level = LevelFilter::Trace;
};

std::unique_ptr<Plugin> init(Settings settings);

}  // namespace trellis::plugins::log
