#pragma once
// The WebKit side of the bridge: a web view's page script and message handler, the tracking of
// the document it shows, and the pushes to its page.

#include <webkit2/webkit2.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "trellis/backend.hpp"

namespace trellis::gtk {

// Gives the new web view the bridge, before any other page script is added and before its first
// load. Returns the web view's id among the app's pages.
std::uint64_t connect_bridge(BackendHost& host, WebKitWebView* view, std::string window_label,
                             std::string webview_label);

// Runs the push function `body` in the page with the push's arguments.
void push_to_page(WebKitWebView* view, std::string_view body, const PagePush& push);

}  // namespace trellis::gtk
