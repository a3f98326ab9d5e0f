#pragma once
// A configured colour in GDK's terms.

#include <gdk/gdk.h>

#include "trellis/config.hpp"

namespace trellis::gtk {

inline GdkRGBA gdk_colour(const Rgba& colour) {
    return GdkRGBA{colour.red / 255.0, colour.green / 255.0, colour.blue / 255.0, colour.alpha / 255.0};
}

}  // namespace trellis::gtk
