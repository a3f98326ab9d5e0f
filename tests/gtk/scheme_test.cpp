// The app's origin served to a real web view: answers, a corrupt entry, and a page closed while
// its file is still being decoded.

#include <brotli/encode.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <nlohmann/json.hpp>
#include <webkit2/webkit2.h>

#include <string>
#include <vector>

#include "gtk/scheme.hpp"
#include "tools/embed_assets/perfect_hash.hpp"
#include "trellis/manifest.hpp"

namespace {

using trellis::Asset;
using trellis::glib::GObjectPtr;
using trellis::gtk::AssetServer;

std::vector<std::uint8_t> compress(const std::string& text) {
    std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()));
    std::size_t size = out.size();
    if (!BrotliEncoderCompress(1, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, text.size(),
                               reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data()))
        throw std::runtime_error("brotli");
    out.resize(size);
    return out;
}

// A table of a page, a large text whose decoding takes a while, and a corrupt entry.
struct Table {
    // A page that is mostly one comment: large to decode, quick to show.
    std::string large = [] {
        std::string text = "<!doctype html><title>large</title><!--";
        for (std::uint64_t i = 0; text.size() < 4'000'000; ++i) text += "line " + std::to_string(i * 7919 % 100003) + "\n";
        return text + "-->";
    }();
    std::string page = "<!doctype html><title>t</title>";
    std::vector<std::uint8_t> large_br = compress(large), page_br = compress(page);
    std::vector<std::uint8_t> garbage = std::vector<std::uint8_t>(64, 0xFF);
    std::vector<Asset> slots;
    std::vector<std::int64_t> displacements;

    Table() {
        const std::vector<Asset> assets = {{"/index.html", page_br, page.size()},
                                           {"/large.html", large_br, large.size()},
                                           {"/corrupt.js", garbage, 1000}};
        std::vector<std::string> keys;
        for (const auto& asset : assets) keys.emplace_back(asset.key);
        auto layout = embed_assets::layout_keys(keys).value();
        for (std::size_t key : layout.slot_keys) slots.push_back(assets[key]);
        displacements = layout.displacements;
    }
};

class Scheme : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display"; }

    void SetUp() override {
        manifest.assets = {.slots = table.slots, .displacements = table.displacements};
        webkit_web_context_register_uri_scheme(context.get(), trellis::gtk::app_scheme, on_request, this, nullptr);
    }

    static void on_request(WebKitURISchemeRequest* request, gpointer data) {
        auto& self = *static_cast<Scheme*>(data);
        self.server.serve(request);
        if (self.close_while_decoding)
            g_idle_add_full(G_PRIORITY_HIGH, [](gpointer window) -> gboolean {
                gtk_widget_destroy(GTK_WIDGET(window));
                return G_SOURCE_REMOVE;
            }, self.window, nullptr);
    }

    // A window with a web view of the test's context; the window owns the view.
    WebKitWebView* open_view() {
        window = gtk_offscreen_window_new();
        auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context.get(), nullptr));
        gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
        gtk_widget_show_all(window);
        return view;
    }

    template <class Done>
    static void iterate_until(Done done) {
        while (!done()) g_main_context_iteration(nullptr, TRUE);
    }

    static Table& tables() {
        static Table built;
        return built;
    }
    Table& table = tables();
    trellis::AppManifest manifest;
    AssetServer server{manifest};
    GObjectPtr<WebKitWebContext> context = GObjectPtr<WebKitWebContext>::adopt(webkit_web_context_new());
    GtkWidget* window = nullptr;
    bool close_while_decoding = false;
};

struct Loaded {
    bool finished = false;
    guint status = 0;
    std::string mime;
    std::size_t bytes = 0;
};

TEST_F(Scheme, AnswersEachRequestAndACorruptEntryWith500) {
    struct Case {
        const char* path;
        guint status;
        const char* mime;
        std::size_t bytes;
    };
    const Case cases[] = {
        {"/", 200, "text/html", table.page.size()},
        {"/large.html?x#y", 200, "text/html", table.large.size()},
        {"/corrupt.js", 500, "text/plain", 0},
    };
    WebKitWebView* view = open_view();
    for (const auto& c : cases) {
        Loaded loaded;
        auto on_load = +[](WebKitWebView* v, WebKitLoadEvent event, gpointer data) {
            if (event != WEBKIT_LOAD_FINISHED) return;
            auto& out = *static_cast<Loaded*>(data);
            WebKitURIResponse* response = webkit_web_resource_get_response(webkit_web_view_get_main_resource(v));
            out.status = webkit_uri_response_get_status_code(response);
            out.mime = webkit_uri_response_get_mime_type(response);
            webkit_web_resource_get_data(webkit_web_view_get_main_resource(v), nullptr, [](GObject* resource, GAsyncResult* result, gpointer d) {
                auto& o = *static_cast<Loaded*>(d);
                gsize size = 0;
                g_free(webkit_web_resource_get_data_finish(WEBKIT_WEB_RESOURCE(resource), result, &size, nullptr));
                o.bytes = size;
                o.finished = true;
            }, data);
        };
        gulong handler = g_signal_connect(view, "load-changed", G_CALLBACK(on_load), &loaded);
        webkit_web_view_load_uri(view, (std::string(trellis::gtk::app_origin) + c.path).c_str());
        iterate_until([&] { return loaded.finished; });
        g_signal_handler_disconnect(view, handler);

        EXPECT_EQ(loaded.status, c.status) << c.path;
        EXPECT_EQ(loaded.mime, c.mime) << c.path;
        if (c.status == 200) EXPECT_EQ(loaded.bytes, c.bytes) << c.path;
        else EXPECT_GT(loaded.bytes, 0u) << c.path << ": the error's text";
    }
    EXPECT_EQ(server.pending(), 0u);
    gtk_widget_destroy(window);
}

TEST_F(Scheme, APageClosedDuringADecodeLeavesNothingBehind) {
    close_while_decoding = true;
    WebKitWebView* view = open_view();
    bool view_gone = false;
    g_object_weak_ref(G_OBJECT(view), [](gpointer gone, GObject*) { *static_cast<bool*>(gone) = true; }, &view_gone);
    webkit_web_view_load_uri(view, (std::string(trellis::gtk::app_origin) + "/large.html").c_str());

    // The window closes right after the request is taken, before its file is ready.
    iterate_until([&] { return server.pending() > 0 || view_gone; });
    EXPECT_EQ(server.pending(), 1u);
    iterate_until([&] { return server.pending() == 0; });
    EXPECT_TRUE(view_gone) << "the view outlived the answer it was owed";
}

}  // namespace
