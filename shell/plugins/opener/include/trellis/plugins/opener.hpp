#pragma once

#include <memory>

#include "trellis/plugin.hpp"

namespace trellis::plugins::opener {

struct Settings {
    // Opens links that the page asks to open in a new window with the system handler.
    bool open_js_links_on_click = false;
};

std::unique_ptr<Plugin> init(Settings settings);

}  // namespace trellis::plugins::opener
