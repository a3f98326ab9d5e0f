// The baseline: the same window with a web view, written directly against GTK and WebKitGTK.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Mondrevix");
    gtk_window_set_default_size(GTK_WINDOW(window), 1280, 820);
    GtkWidget* view = webkit_web_view_new();
    GdkRGBA background{12 / 255.0, 10 / 255.0, 26 / 255.0, 1.0};
    webkit_web_view_set_background_color(WEBKIT_WEB_VIEW(view), &background);
    gtk_container_add(GTK_CONTAINER(window), view);
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), "<!doctype html><html><body></body></html>", "about:blank");
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_widget_show_all(window);
    gtk_main();
}
