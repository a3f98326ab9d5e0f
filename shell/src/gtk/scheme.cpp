#include "scheme.hpp"

#include "gobject_ptr.hpp"

namespace trellis::gtk {

void serve_app_request(const App&, WebKitURISchemeRequest* request) {
    static constexpr char empty_page[] = "<!doctype html><html><head></head><body></body></html>";
    auto stream = GObjectPtr<GInputStream>::adopt(
        g_memory_input_stream_new_from_data(empty_page, sizeof empty_page - 1, nullptr));
    webkit_uri_scheme_request_finish(request, stream.get(), sizeof empty_page - 1, "text/html");
}

}  // namespace trellis::gtk
