// The host's pushes in a real web view: a push runs in whatever document the view holds when
// the web process gets to it, so a document of any other origin that set up a bridge of its own
// to catch them must get nothing, while the app's own origin gets them all.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "core/ipc/bridge_script.hpp"
#include "gtk/bridge.hpp"
#include "trellis/glib/handle.hpp"

namespace {

// Catches what a push hands to `window.__trellisBridge__`.
constexpr const char* catcher = R"(<!doctype html><script>
  window.caught = [];
  window.__trellisBridge__ = {
    runCallback(id, payload) { caught.push(id + " " + payload); },
    pullChannel(id) { caught.push("pull " + id); },
  };
</script>)";

class Pushes : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display"; }

    void SetUp() override {
        window = gtk_offscreen_window_new();
        view = WEBKIT_WEB_VIEW(webkit_web_view_new());
        gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
        gtk_widget_show_all(window);
    }
    void TearDown() override { gtk_widget_destroy(window); }

    template <class Done>
    static void iterate_until(Done done) {
        while (!done()) g_main_context_iteration(nullptr, TRUE);
    }

    // The catcher as the view's document, at `address`.
    void open_catcher(const char* address) {
        bool finished = false;
        auto on_load = +[](WebKitWebView*, WebKitLoadEvent event, gpointer done) {
            if (event == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(done) = true;
        };
        gulong handler = g_signal_connect(view, "load-changed", G_CALLBACK(on_load), &finished);
        webkit_web_view_load_html(view, catcher, address);
        iterate_until([&] { return finished; });
        g_signal_handler_disconnect(view, handler);
    }

    // What the document caught: the web process runs the pushes before this later script.
    std::string caught() {
        std::string text;
        bool done = false;
        struct Out {
            std::string* text;
            bool* done;
        } out{&text, &done};
        webkit_web_view_evaluate_javascript(
            view, "JSON.stringify(caught)", -1, nullptr, nullptr, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                auto& o = *static_cast<Out*>(data);
                auto value = trellis::glib::GObjectPtr<JSCValue>::adopt(
                    webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr));
                if (value) {
                    trellis::glib::GTextPtr json(jsc_value_to_string(value.get()));
                    *o.text = json.get();
                }
                *o.done = true;
            },
            &out);
        iterate_until([&] { return done; });
        return text;
    }

    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
};

TEST_F(Pushes, OnlyADocumentOfTheAppsOriginRunsThem) {
    using trellis::PagePush;
    struct Case {
        const char* address;
        const char* caught;
    };
    const Case cases[] = {
        {"http://127.0.0.1:8080/catcher.html", "[]"},
        {"https://example.test/", "[]"},
        {"trellis://elsewhere/", "[]"},
        {"about:blank", "[]"},
        {"trellis://localhost/index.html", R"(["7 \"secret\"","pull 9"])"},
    };
    for (const auto& c : cases) {
        open_catcher(c.address);
        trellis::gtk::push_to_page(view, trellis::ipc::push_body(PagePush::Kind::RunCallback),
                                   {PagePush::Kind::RunCallback, 7, "\"secret\""});
        trellis::gtk::push_to_page(view, trellis::ipc::push_body(PagePush::Kind::PullChannel),
                                   {PagePush::Kind::PullChannel, 9, ""});
        EXPECT_EQ(caught(), c.caught) << c.address;
    }
}

}  // namespace
