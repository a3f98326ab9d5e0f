// The baseline: the same window with a web view, written directly against GTK and WebKitGTK,
// showing the same placeholder page served uncompressed from memory through a custom scheme.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>
#include <string_view>

#include "raw_pages.hpp"

namespace {

// Answers each bare-scheme request from the in-memory page table and finishes it within the
// callback, so WebKit gets the whole body in one stream.
void serve(WebKitURISchemeRequest* request, gpointer) {
    std::string_view path = webkit_uri_scheme_request_get_path(request);
    if (path == "/" || path.empty()) path = "/index.html";
    // An unknown path falls back to the table's first page instead of failing. With duplicate
    // paths the last match wins, because the loop never stops early. The table must hold at least
    // one page.
    const RawPage* found = &raw_pages[0];
    for (std::size_t i = 0; i < raw_page_count; ++i)
        if (raw_pages[i].path == path) found = &raw_pages[i];
    // With no destroy notify the stream reads the page's bytes where they are, so the table must
    // outlive the request.
    GInputStream* stream = g_memory_input_stream_new_from_data(found->bytes, static_cast<gssize>(found->size), nullptr);
    // The std::string gives a null-terminated copy of the type for the C call.
    webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(found->size), std::string(found->type).c_str());
    g_object_unref(stream);
}

}  // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    WebKitWebContext* context = webkit_web_context_new();
    webkit_web_context_register_uri_scheme(context, "bare", serve, nullptr, nullptr);
    // Registering the scheme as secure lets pages loaded from it count as a secure context.
    webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context), "bare");
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Mondrevix");
    gtk_window_set_default_size(GTK_WINDOW(window), 1280, 820);
    GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, nullptr));
    // The host's window colour (12, 10, 26 out of 255) scaled to GDK's 0–1 range. The view shows
    // it until the page paints.
    GdkRGBA background{12 / 255.0, 10 / 255.0, 26 / 255.0, 1.0};
    webkit_web_view_set_background_color(WEBKIT_WEB_VIEW(view), &background);
    gtk_container_add(GTK_CONTAINER(window), view);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "bare://localhost/index.html");
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_widget_show_all(window);
    gtk_main();
}
