#pragma once
// Restoring and focusing a window as the host asks for it.

#include <gtk/gtk.h>

namespace trellis::gtk {

// Follows the window's minimized state as the window manager reports it; once per window.
void follow_window_state(GtkWindow* window);

// Restores a minimized window; does nothing to one that is not minimized.
void unminimize(GtkWindow* window);

// Brings the window to the front with the keyboard focus when it is visible, not minimized and
// not already the foreground window; otherwise does nothing.
void set_focus(GtkWindow* window);

}  // namespace trellis::gtk
