#pragma once
// Answers the web view's requests to the app's own origin from the embedded assets.

#include <webkit2/webkit2.h>

#include <cstddef>
#include <memory>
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

// Each request's file is resolved, decompressed and given its page policy on one of GLib's task
// threads, so the main thread's share of a request does not grow with the file; the request is
// finished on the main thread. Several requests decode at once.
class AssetServer {
public:
    // The manifest must outlive the server.
    explicit AssetServer(const AppManifest& manifest);
    // Waits for the decodes still running, which read the manifest. Requests decoded but not yet
    // finished are finished later, or dropped with their web view.
    ~AssetServer();

    AssetServer(const AssetServer&) = delete;
    AssetServer& operator=(const AssetServer&) = delete;

    // Main thread. A request whose web view is gone when its file is ready is dropped.
    void serve(WebKitURISchemeRequest* request);

    // Requests taken and neither finished nor dropped yet. Main thread.
    std::size_t pending() const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

// Finishes the request with `body` as the response's content. Main thread.
void finish_request(WebKitURISchemeRequest* request, int status, std::string_view content_type,
                    const std::optional<std::string_view>& policy, glib::GBytesPtr body);

}  // namespace trellis::gtk
