// The bare baseline's running instance: owns the identifier of bench_bare_forward and shows a
// page in a bare WebKitGTK view. A handed-over command line is pushed to the page with one
// script call; the page posts it to the recorder. Usage: bench_bare_page RECORDER_URL

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <string>

namespace {

WebKitWebView* view = nullptr;

int on_command_line(GApplication*, GApplicationCommandLine* line, gpointer) {
    int count = 0;
    char** args = g_application_command_line_get_arguments(line, &count);
    GVariantDict arguments;
    g_variant_dict_init(&arguments, nullptr);
    g_variant_dict_insert(&arguments, "link", "s", count == 2 ? args[1] : "");
    g_strfreev(args);
    webkit_web_view_call_async_javascript_function(view, "report([link])", -1, g_variant_dict_end(&arguments),
                                                   nullptr, nullptr, nullptr, nullptr, nullptr);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s RECORDER_URL\n", argv[0]);
        return 2;
    }
    gtk_init(nullptr, nullptr);
    GApplication* app = g_application_new("dev.mondrevix.bench.bare", G_APPLICATION_HANDLES_COMMAND_LINE);
    g_signal_connect(app, "command-line", G_CALLBACK(on_command_line), nullptr);
    if (!g_application_register(app, nullptr, nullptr) || g_application_get_is_remote(app)) return 2;

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    view = WEBKIT_WEB_VIEW(webkit_web_view_new());
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    std::string recorder = argv[1];
    std::string page = "<!doctype html><script>"
                       "const tell = (record) => fetch('" + recorder + "/record', "
                       "{ method: 'POST', body: JSON.stringify(record) });"
                       "window.report = (links) => tell({ event: links });"
                       "tell({ ready: true });"
                       "</script>";
    webkit_web_view_load_html(view, page.c_str(), (recorder + "/").c_str());
    gtk_widget_show_all(window);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_main();
    return 0;
}
