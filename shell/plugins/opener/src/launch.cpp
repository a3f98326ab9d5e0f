/*
 * Hands a URI to GIO's default-application launcher and turns a failure into an Error that names
 * the URI and gives GIO's message.
 */
#include "launch.hpp"

#include <gio/gio.h>

#include "trellis/glib/error.hpp"

namespace trellis::plugins::opener {

Result<void> launch_default_handler(const std::string& uri) {
    glib::GErrorPtr error;
    if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, error.out()))
        return Error{"Failed to open " + uri + ": " + glib::to_error(error).message};
    return {};
}

}  // namespace trellis::plugins::opener
