// The GTK 3 + WebKitGTK back-end: the GLib main loop, and windows with their web views, made
// by window.cpp and webview.cpp and tied to the app here.

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bridge.hpp"
#include "file_chooser.hpp"
#include "navigation.hpp"
#include "scheme.hpp"
#include "trellis/backend.hpp"
#include "trellis/glib/handle.hpp"
#include "trellis/manifest.hpp"
#include "trellis/xdg.hpp"
#include "webview.hpp"
#include "window.hpp"
#include "window_focus.hpp"

namespace trellis::gtk {
namespace {

using MainLoopPtr = glib::GPtr<GMainLoop, g_main_loop_unref>;

struct Window {
    GtkWindow* window = nullptr;  // owned by GTK's list of toplevels
    WebKitWebView* view = nullptr;  // owned by the window
    std::uint64_t webview = 0;      // its id among the app's pages
};

// The icons that GTK can read; a broken one is left out.
std::vector<glib::GObjectPtr<GdkPixbuf>> decode_icon_group(const IconGroup& group) {
    std::vector<glib::GObjectPtr<GdkPixbuf>> pixbufs;
    for (const auto& image : group.images) {
        auto loader = glib::GObjectPtr<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new_with_type("png", nullptr));
        if (!loader) break;
        bool written = gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(image.png.data()),
                                               image.png.size(), nullptr);
        bool closed = gdk_pixbuf_loader_close(loader.get(), nullptr);
        if (written && closed)
            if (GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get()))
                pixbufs.push_back(glib::GObjectPtr<GdkPixbuf>::ref(pixbuf));
    }
    return pixbufs;
}

// The default icons, for the windows to come and for those already shown: GTK gives a window
// that was realized without icons no later default.
void set_default_icon(const IconGroup& group) {
    const auto pixbufs = decode_icon_group(group);
    // GTK keeps its own references; the lists only borrow.
    glib::GListPtr list;
    for (auto it = pixbufs.rbegin(); it != pixbufs.rend(); ++it)
        list = glib::GListPtr(g_list_prepend(list.release(), it->get()));
    gtk_window_set_default_icon_list(list.get());
    glib::GListPtr windows(gtk_window_list_toplevels());
    for (GList* item = windows.get(); item; item = item->next) gtk_window_set_icon_list(GTK_WINDOW(item->data), list.get());
}

// The web view's storage in the app's folder of the user's data and its caches in the app's
// folder of the user's cache folder, not in folders that WebKit names.
Result<glib::GObjectPtr<WebKitWebsiteDataManager>> website_data(const std::string& identifier) {
    auto data_home = xdg::data_home();
    if (!data_home) return data_home.error();
    auto cache_home = xdg::cache_home();
    if (!cache_home) return cache_home.error();
    const std::string data = (*data_home / identifier / "webview").string(), cache = (*cache_home / identifier).string();
    return glib::GObjectPtr<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(
        "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr));
}

class GtkBackend final : public Backend {
public:
    Result<void> init(BackendHost& host) override {
        host_ = &host;
        if (!gtk_init_check(nullptr, nullptr)) return Error{"the event loop cannot be created: no display"};
        loop_ = MainLoopPtr(g_main_loop_new(nullptr, FALSE));
        // A session that ends asks politely: leave through the exit events, as a closed window does.
        for (int signal : {SIGTERM, SIGINT, SIGHUP})
            g_unix_signal_add(signal, [](gpointer self) -> gboolean {
                static_cast<GtkBackend*>(self)->host_->run_event(run_event::ExitRequested{0});
                return G_SOURCE_CONTINUE;
            }, this);
        return {};
    }

    Result<void> create_window(const WindowConfig& config) override {
        if (windows_.count(config.label)) return Error{"a window labelled '" + config.label + "' already exists"};
        if (!context_)
            if (auto prepared = prepare_web_context(); !prepared) return prepared;

        auto created = gtk::create_window(config);
        if (!created) return created.error();
        GtkWindow* window = created.value();
        WebKitWebView* view = create_web_view(context_.get(), config);
        std::uint64_t webview = connect_bridge(*host_, view, config.label, config.label);
        if (opens_app_page(config.url)) keep_to_app_pages(*host_, view);
        add_page_scripts(view, host_->page_scripts());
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

        load_page(view, config.url);
        if (!icons_set_) {
            // Converting the icons for X takes longer than mapping the window: set them after.
            g_signal_connect(window, "map-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                                 static_cast<GtkBackend*>(self)->set_icons_once();
                                 return FALSE;
                             }),
                             this);
        }
        show_window(window, config);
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
            if (window.webview == page.webview) push_to_page(window.view, host_->push_body(push.kind), push);
    }

    void choose_files(const PageRef& page, FileChooserOptions options, FileChoiceHandler done) override {
        for (const auto& [label, window] : windows_)
            if (window.webview == page.webview) return gtk::choose_files(window.window, options, std::move(done));
        done(Error{"the page's window has gone"});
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
    // Made with the first window rather than with the loop: a second launch, which ends while the
    // app is built, never pays for it.
    Result<void> prepare_web_context() {
        auto website = website_data(host_->manifest().config.identifier);
        if (!website) return website.error();
        context_ = glib::GObjectPtr<WebKitWebContext>::adopt(
            webkit_web_context_new_with_website_data_manager(website->get()));
        assets_ = std::make_unique<AssetServer>(host_->manifest());
        webkit_web_context_register_uri_scheme(
            context_.get(), app_scheme,
            [](WebKitURISchemeRequest* request, gpointer server) { static_cast<AssetServer*>(server)->serve(request); },
            assets_.get(), nullptr);
        WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_.get());
        webkit_security_manager_register_uri_scheme_as_secure(security, app_scheme);
        webkit_security_manager_register_uri_scheme_as_cors_enabled(security, app_scheme);
        return {};
    }

    static std::string label_of(GtkWidget* window) {
        return *static_cast<std::string*>(g_object_get_data(G_OBJECT(window), "trellis-label"));
    }

    void set_icons_once() {
        if (std::exchange(icons_set_, true)) return;
        if (const auto& icon = host_->manifest().default_icon) set_default_icon(*icon);
    }

    void window_event(GtkWidget* window, run_event::WindowEventKind kind) {
        host_->run_event(run_event::WindowEvent{label_of(window), kind});
    }

    void window_destroyed(GtkWidget* window) {
        std::string label = label_of(window);
        windows_.erase(label);
        host_->run_event(run_event::WindowEvent{label, run_event::WindowEventKind::Destroyed});
        if (windows_.empty()) host_->run_event(run_event::ExitRequested{});
    }

    BackendHost* host_ = nullptr;
    MainLoopPtr loop_;
    std::unique_ptr<AssetServer> assets_;  // outlives the context that calls it
    glib::GObjectPtr<WebKitWebContext> context_;
    std::map<std::string, Window, std::less<>> windows_;
    int exit_code_ = 0;
    bool icons_set_ = false;
};

}  // namespace
}  // namespace trellis::gtk

namespace trellis {
std::unique_ptr<Backend> make_gtk_backend() { return std::make_unique<gtk::GtkBackend>(); }
}  // namespace trellis
