// The baseline of the agent bench: the bare window of bench/startup whose page, as its first
// script runs, sends one message to the bench on 127.0.0.1 (port in BENCH_NOTIFY_PORT), by the
// same road as the host's page reports (a fetch), so that both pay for the web view's network
// process alike.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    const char* port = std::getenv("BENCH_NOTIFY_PORT");
    const std::string page = std::string("<!doctype html><html><body><script>fetch('http://127.0.0.1:") +
                             (port ? port : "9") + "/ready', {mode: 'no-cors'}).catch(() => {});</script></body></html>";
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Mondrevix");
    gtk_window_set_default_size(GTK_WINDOW(window), 1280, 820);
    GtkWidget* view = webkit_web_view_new();
    GdkRGBA background{12 / 255.0, 10 / 255.0, 26 / 255.0, 1.0};
    webkit_web_view_set_background_color(WEBKIT_WEB_VIEW(view), &background);
    gtk_container_add(GTK_CONTAINER(window), view);
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), page.c_str(), "about:blank");
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_widget_show_all(window);
    gtk_main();
}
