#include "window_focus.hpp"

namespace trellis::gtk {
namespace {

// Set while a restore is on its way: the window manager reports the new state only later, and a
// focus request right after the restore must see the window as restored.
constexpr const char* restoring_key = "trellis-restoring";

bool iconified(GtkWindow* window) {
    GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
    return surface && (gdk_window_get_state(surface) & GDK_WINDOW_STATE_ICONIFIED);
}

}  // namespace

void follow_window_state(GtkWindow* window) {
    g_signal_connect(window, "window-state-event",
                     G_CALLBACK(+[](GtkWidget* widget, GdkEventWindowState* event, gpointer) -> gboolean {
                         if (event->changed_mask & GDK_WINDOW_STATE_ICONIFIED)
                             g_object_set_data(G_OBJECT(widget), restoring_key, nullptr);
                         return FALSE;
                     }),
                     nullptr);
}

void unminimize(GtkWindow* window) {
    if (!iconified(window)) return;
    g_object_set_data(G_OBJECT(window), restoring_key, GINT_TO_POINTER(1));
    gtk_window_deiconify(window);
}

void set_focus(GtkWindow* window) {
    bool minimized = iconified(window) && !g_object_get_data(G_OBJECT(window), restoring_key);
    if (!gtk_widget_get_visible(GTK_WIDGET(window)) || minimized || gtk_window_is_active(window)) return;
    gtk_window_present(window);
}

}  // namespace trellis::gtk
