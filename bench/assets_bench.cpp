// Serving the largest embedded asset (at least 1.5 MB, Brotli quality 11).
//
// 1. Decoding: the handler's decompression (a fresh buffer through 4096-byte buffers) against
//    libbrotli's one-shot decoder writing into a buffer of the known size. Goal: 0.9 or more.
// 2. Serving to a page (needs a display; run under xvfb-run): the page fetches the asset through
//    the real scheme handler and, as the baseline, the same bytes served uncompressed from
//    memory through the same response path, in alternation; the ratio per request is reported.

#include <brotli/decode.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "assets_bench_table.hpp"
#include "gtk/scheme.hpp"
#include "decompress.hpp"
#include "trellis/glib/handle.hpp"
#include "trellis/manifest.hpp"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int decode_rounds = 60;

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

template <class F>
double seconds(F&& work) {
    auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

bool measure_decoding(const trellis::Asset& asset) {
    std::vector<double> handler, one_shot;
    for (int round = 0; round < decode_rounds; ++round) {
        handler.push_back(seconds([&] {
            auto bytes = trellis::protocol::decompress(asset);
            if (!bytes || bytes->size() != asset.size) std::abort();
        }));
        one_shot.push_back(seconds([&] {
            std::unique_ptr<std::uint8_t[]> out(new std::uint8_t[asset.size]);
            std::size_t size = asset.size;
            if (BrotliDecoderDecompress(asset.compressed.size(), asset.compressed.data(), &size, out.get()) !=
                    BROTLI_DECODER_RESULT_SUCCESS ||
                size != asset.size)
                std::abort();
        }));
    }
    const double mb = static_cast<double>(asset.size) / 1e6;
    const double handler_rate = mb / median(handler), one_shot_rate = mb / median(one_shot);
    std::printf("asset %.*s: %zu bytes, %zu compressed (Brotli quality 11)\n", static_cast<int>(asset.key.size()),
                asset.key.data(), asset.size, asset.compressed.size());
    std::printf("decoding: handler %.1f MB/s, one-shot %.1f MB/s, ratio %.3f (goal >= 0.9)\n", handler_rate,
                one_shot_rate, handler_rate / one_shot_rate);
    return handler_rate / one_shot_rate >= 0.9;
}

struct ServingBench {
    trellis::AppManifest manifest;
    const trellis::Asset* large = nullptr;
    std::unique_ptr<trellis::gtk::AssetServer> server;
    std::string raw;  // the large asset, decompressed once: the baseline's bytes
    GMainLoop* loop = nullptr;
    std::string result;
};

void serve(WebKitURISchemeRequest* request, gpointer data) {
    auto& bench = *static_cast<ServingBench*>(data);
    if (std::string_view(webkit_uri_scheme_request_get_path(request)).starts_with("/raw/"))
        trellis::gtk::finish_request(request, 200, "text/javascript", std::nullopt,
                                     trellis::glib::GBytesPtr(g_bytes_new_static(bench.raw.data(), bench.raw.size())));
    else
        bench.server->serve(request);
}

void title_changed(WebKitWebView* view, GParamSpec*, gpointer data) {
    auto& bench = *static_cast<ServingBench*>(data);
    const char* title = webkit_web_view_get_title(view);
    if (!title || !std::string_view(title).starts_with("result:")) return;
    bench.result = title + 7;
    g_main_loop_quit(bench.loop);
}

bool measure_serving(ServingBench& bench) {
    auto context = trellis::glib::GObjectPtr<WebKitWebContext>::adopt(webkit_web_context_new());
    webkit_web_context_register_uri_scheme(context.get(), trellis::gtk::app_scheme, serve, &bench, nullptr);
    webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context.get()),
                                                          trellis::gtk::app_scheme);
    GtkWidget* window = gtk_offscreen_window_new();
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context.get(), nullptr));
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    gtk_widget_show_all(window);
    g_signal_connect(view, "notify::title", G_CALLBACK(title_changed), &bench);

    trellis::glib::GPtr<GMainLoop, g_main_loop_unref> loop(g_main_loop_new(nullptr, FALSE));
    bench.loop = loop.get();
    webkit_web_view_load_uri(view, (std::string(trellis::gtk::app_origin) + "/index.html").c_str());
    g_main_loop_run(loop.get());
    gtk_widget_destroy(window);

    auto result = nlohmann::json::parse(bench.result);
    if (result["bytes"]["served"] != bench.raw.size() || result["bytes"]["raw"] != bench.raw.size()) {
        std::printf("serving: the page received the wrong number of bytes: %s\n", bench.result.c_str());
        return false;
    }
    const double served = median(result["served"].get<std::vector<double>>());
    const double raw = median(result["raw"].get<std::vector<double>>());
    std::printf("serving to a page, median per request over %zu requests each: handler %.2f ms, uncompressed "
                "from memory %.2f ms, ratio %.2f\n",
                result["served"].size(), served, raw, served / raw);
    return true;
}

}  // namespace

int main() {
    ServingBench bench;
    bench.manifest.assets = bench_assets::table();
    bench.manifest.config.security.csp = "default-src 'self'; script-src 'self'";
    bench.manifest.page_policy = trellis::parse_policy(bench.manifest.config.security.csp);
    bench.large = bench.manifest.assets.find("/large.js");
    if (!bench.large) return 1;
    bool met = measure_decoding(*bench.large);

    if (!gtk_init_check(nullptr, nullptr)) {
        std::puts("serving: not measured, no display (run under xvfb-run)");
        return met ? 0 : 1;
    }
    bench.raw = trellis::protocol::decompress(*bench.large).value();
    bench.server = std::make_unique<trellis::gtk::AssetServer>(bench.manifest);
    return measure_serving(bench) && met ? 0 : 1;
}
