#pragma once
// Answers the web view's requests to the app's own origin.

#include <webkit2/webkit2.h>

namespace trellis {
class App;
}

namespace trellis::gtk {

inline constexpr const char* app_scheme = "trellis";
inline constexpr const char* app_origin = "trellis://localhost";

void serve_app_request(const App& app, WebKitURISchemeRequest* request);

}  // namespace trellis::gtk
