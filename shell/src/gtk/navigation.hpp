#pragma once
// Keeps a web view's top-level document on the app's own pages.

#include <webkit2/webkit2.h>

namespace trellis {
class BackendHost;
}

namespace trellis::gtk {

// From now on the view follows no navigation of its top-level document away from the app's
// origin: http, https, mailto and tel are offered to the plug-ins (the opener hands them to the
// desktop), anything else is refused, and no new window is opened. Frames keep what the page
// policy allows; an about: document that the top commits all the same is refused when it commits,
// and the view loads the app's address it showed last. Main thread.
void keep_to_app_pages(BackendHost& host, WebKitWebView* view);

}  // namespace trellis::gtk
