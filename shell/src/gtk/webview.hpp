#pragma once
// The web-view half of a configured window: the web view, its settings and its page scripts.

#include <webkit2/webkit2.h>

#include <string>
#include <vector>

#include "trellis/config.hpp"

namespace trellis::gtk {

// A new web view of `context` with its own content manager, set up as configured; floating until
// a container takes it. Main thread.
WebKitWebView* create_web_view(WebKitWebContext* context, const WindowConfig& config);

// Adds scripts that run in the top frame of every page at document start, in order.
void add_page_scripts(WebKitWebView* view, const std::vector<std::string>& scripts);

// Whether the configured address is one of the app's own pages.
bool opens_app_page(const std::string& url);

// Loads the configured address; a path without a scheme is one of the app's own pages.
void load_page(WebKitWebView* view, const std::string& url);

}  // namespace trellis::gtk
