// The GTK 3 + WebKitGTK back-end: the GLib main loop, windows and their web views.

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <map>
#include <string>

#include "bridge.hpp"
#include "gobject_ptr.hpp"
#include "scheme.hpp"
#include "window_focus.hpp"
#include "trellis/app.hpp"
#include "trellis/backend.hpp"

namespace trellis::gtk {
namespace {

using MainLoopPtr = GPtr<GMainLoop, g_main_loop_unref>;

struct Window {
    GtkWindow* window = nullptr;  // owned by GTK's list of toplevels
    WebKitWebView* view = nullptr;  // owned by the window
    std::uint64_t webview = 0;      // its id among the app's pages
};

GList* decode_icon_group(const IconGroup& group) {
    GList* pixbufs = nullptr;
    for (const auto& image : group.images) {
        auto loader = GObjectPtr<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new_with_type("png", nullptr));
        if (!loader) break;
        bool written = gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(image.png.data()),
                                               image.png.size(), nullptr);
        bool closed = gdk_pixbuf_loader_close(loader.get(), nullptr);
        if (written && closed)
            if (GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get()))
                pixbufs = g_list_append(pixbufs, g_object_ref(pixbuf));
    }
    return pixbufs;
}

class GtkBackend final : public Backend {
public:
    Result<void> init(App& app) override {
        app_ = &app;
        if (!gtk_init_check(nullptr, nullptr)) return Error{"the event loop cannot be created: no display"};
        loop_ = MainLoopPtr(g_main_loop_new(nullptr, FALSE));
        // A session that ends asks politely: leave through the exit events, as a closed window does.
        for (int signal : {SIGTERM, SIGINT, SIGHUP})
            g_unix_signal_add(signal, [](gpointer self) -> gboolean {
                report(*static_cast<GtkBackend*>(self)->app_, run_event::ExitRequested{0});
                return G_SOURCE_CONTINUE;
            }, this);

        if (const auto& icon = app.manifest().default_icon) {
            GList* pixbufs = decode_icon_group(*icon);
            gtk_window_set_default_icon_list(pixbufs);
            g_list_free_full(pixbufs, g_object_unref);
        }

        context_ = GObjectPtr<WebKitWebContext>::adopt(webkit_web_context_new());
        webkit_web_context_register_uri_scheme(
            context_.get(), app_scheme,
            [](WebKitURISchemeRequest* request, gpointer data) {
                serve_app_request(static_cast<const App*>(data)->manifest(), request);
            },
            app_, nullptr);
        WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_.get());
        webkit_security_manager_register_uri_scheme_as_secure(security, app_scheme);
        webkit_security_manager_register_uri_scheme_as_cors_enabled(security, app_scheme);
        return {};
    }

    Result<void> create_window(const WindowConfig& config) override {
        if (windows_.count(config.label)) return Error{"a window labelled '" + config.label + "' already exists"};

        auto* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
        gtk_window_set_title(window, config.title.c_str());
        gtk_window_set_default_size(window, static_cast<int>(config.width), static_cast<int>(config.height));
        gtk_window_set_resizable(window, config.resizable);
        gtk_window_set_decorated(window, config.decorations);
        gtk_window_set_deletable(window, config.closable);
        gtk_window_set_position(window, config.center ? GTK_WIN_POS_CENTER : GTK_WIN_POS_NONE);
        gtk_window_set_accept_focus(window, config.focusable);
        gtk_window_set_keep_above(window, config.always_on_top);
        gtk_window_set_keep_below(window, config.always_on_bottom);
        gtk_window_set_skip_taskbar_hint(window, config.skip_taskbar);
        if (config.x && config.y) gtk_window_move(window, static_cast<int>(*config.x), static_cast<int>(*config.y));
        if (config.min_width || config.min_height || config.max_width || config.max_height) {
            GdkGeometry hints{};
            int mask = 0;
            if (config.min_width || config.min_height) {
                hints.min_width = static_cast<int>(config.min_width.value_or(0));
                hints.min_height = static_cast<int>(config.min_height.value_or(0));
                mask |= GDK_HINT_MIN_SIZE;
            }
            if (config.max_width || config.max_height) {
                hints.max_width = static_cast<int>(config.max_width.value_or(G_MAXSHORT));
                hints.max_height = static_cast<int>(config.max_height.value_or(G_MAXSHORT));
                mask |= GDK_HINT_MAX_SIZE;
            }
            gtk_window_set_geometry_hints(window, nullptr, &hints, static_cast<GdkWindowHints>(mask));
        }

        auto* content = webkit_user_content_manager_new();
        auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_.get(),
                                                  "user-content-manager", content, nullptr));
        g_object_unref(content);
        std::uint64_t webview = connect_bridge(*app_, view, config.label, config.label);
        for (const auto& script : app_->page_scripts()) {
            WebKitUserScript* user_script = webkit_user_script_new(
                script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                nullptr, nullptr);
            webkit_user_content_manager_add_script(content, user_script);
            webkit_user_script_unref(user_script);
        }
        WebKitSettings* settings = webkit_web_view_get_settings(view);
        webkit_settings_set_enable_javascript(settings, !config.javascript_disabled);
        webkit_settings_set_enable_developer_extras(settings, config.devtools.value_or(false));
        if (config.user_agent) webkit_settings_set_user_agent(settings, config.user_agent->c_str());
        if (config.background_color) {
            const Rgba& c = *config.background_color;
            GdkRGBA rgba{c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0};
            webkit_web_view_set_background_color(view, &rgba);
        }
        gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
        follow_window_state(window);

        windows_[config.label] = Window{window, view, webview};
        auto* label = new std::string(config.label);
        g_object_set_data_full(G_OBJECT(window), "trellis-label", label,
                               [](gpointer p) { delete static_cast<std::string*>(p); });
        g_signal_connect(window, "delete-event", G_CALLBACK(+[](GtkWidget* w, GdkEvent*, gpointer self) -> gboolean {
                             static_cast<GtkBackend*>(self)->window_event(w, run_event::WindowEventKind::CloseRequested);
                             return FALSE;
                         }),
                         this);
        g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget* w, gpointer self) {
                             static_cast<GtkBackend*>(self)->window_destroyed(w);
                         }),
                         this);

        std::string url = config.url;
        if (url.find("://") == std::string::npos) url = std::string(app_origin) + "/" + (url.starts_with("/") ? url.substr(1) : url);
        webkit_web_view_load_uri(view, url.c_str());

        if (config.maximized) gtk_window_maximize(window);
        if (config.fullscreen) gtk_window_fullscreen(window);
        if (config.visible) {
            gtk_widget_show_all(GTK_WIDGET(window));
            if (config.focus) gtk_window_present(window);
        }
        return {};
    }

    int run(std::function<void()> on_start) override {
        post(std::move(on_start));
        g_main_loop_run(loop_.get());
        return exit_code_;
    }

    void quit(int code) override {
        exit_code_ = code;
        g_main_loop_quit(loop_.get());
    }

    void post(std::function<void()> task) override {
        g_idle_add_full(
            G_PRIORITY_DEFAULT, [](gpointer data) -> gboolean {
                (*static_cast<std::function<void()>*>(data))();
                return G_SOURCE_REMOVE;
            },
            new std::function<void()>(std::move(task)),
            [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    }

    void push(const PageRef& page, PagePush push) override {
        for (const auto& [label, window] : windows_)
            if (window.webview == page.webview) push_to_page(window.view, push);
    }

    bool has_window(std::string_view label) const override { return windows_.find(label) != windows_.end(); }

    Result<void> unminimize(std::string_view label) override {
        auto found = windows_.find(label);
        if (found == windows_.end()) return no_window(label);
        gtk::unminimize(found->second.window);
        return {};
    }

    Result<void> set_focus(std::string_view label) override {
        auto found = windows_.find(label);
        if (found == windows_.end()) return no_window(label);
        gtk::set_focus(found->second.window);
        return {};
    }

private:
    static std::string label_of(GtkWidget* window) {
        return *static_cast<std::string*>(g_object_get_data(G_OBJECT(window), "trellis-label"));
    }

    void window_event(GtkWidget* window, run_event::WindowEventKind kind) {
        report(*app_, run_event::WindowEvent{label_of(window), kind});
    }

    void window_destroyed(GtkWidget* window) {
        std::string label = label_of(window);
        windows_.erase(label);
        report(*app_, run_event::WindowEvent{label, run_event::WindowEventKind::Destroyed});
        if (windows_.empty()) report(*app_, run_event::ExitRequested{});
    }

    App* app_ = nullptr;
    MainLoopPtr loop_;
    GObjectPtr<WebKitWebContext> context_;
    std::map<std::string, Window, std::less<>> windows_;
    int exit_code_ = 0;
};

}  // namespace
}  // namespace trellis::gtk

namespace trellis {
std::unique_ptr<Backend> make_gtk_backend() { return std::make_unique<gtk::GtkBackend>(); }
}  // namespace trellis
