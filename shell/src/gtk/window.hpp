#pragma once
// The window half of a configured window: the top-level GTK window without its content.

#include <gtk/gtk.h>

#include "trellis/config.hpp"
#include "trellis/result.hpp"

namespace trellis::gtk {

// A new hidden top-level window, owned by GTK's list of toplevels. Its background is the
// configured colour from its first frame, before its web view has painted anything. Main thread.
Result<GtkWindow*> create_window(const WindowConfig& config);

// Maximizes, fills the screen, shows and focuses the window as configured, once it has its content.
void show_window(GtkWindow* window, const WindowConfig& config);

}  // namespace trellis::gtk
