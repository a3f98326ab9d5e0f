#pragma once
// Answers the web view's requests to the app's own origin from the embedded assets.

#include <webkit2/webkit2.h>

#include <optional>
#include <string_view>

#include "trellis/backend.hpp"
#include "trellis/glib/handle.hpp"

namespace trellis {
struct AppManifest;
}

namespace trellis::gtk {

using trellis::app_origin;
using trellis::app_scheme;

// Main thread.
void serve_app_request(const AppManifest& manifest, WebKitURISchemeRequest* request);

// Finishes the request with `body` as the response's content.
void finish_request(WebKitURISchemeRequest* request, int status, std::string_view content_type,
                    const std::optional<std::string_view>& policy, glib::GBytesPtr body);

}  // namespace trellis::gtk
