// Serving embedded assets, with three.js (from npm) as the web UI's code, each against a baseline
// in the same run:
//
// 1. Decoding three.core.js: the handler's decompression (a fresh buffer through 4096-byte
//    buffers) against libbrotli's one-shot decoder writing into a buffer of the known size.
// 2. Serving to a page: batches of requests for three.core.js through the real handler and, as
//    the baseline, the same bytes served uncompressed from memory by a bare handler; the main
//    thread's CPU time per request and the wall time per request.
// 3. The first request in a fresh process, handler against bare, each in a process of its own.
// 4. A page that imports three.js: time from navigation start until the module is evaluated,
//    served by the handler against the bare handler, alternating: in one warm process, with the
//    bare handler serving the files uncompressed from memory, and in a fresh process each round,
//    as every launch of the app is, with a bare handler that decodes the same Brotli files for
//    each request in one pass and caches nothing, as the handler must: the figure shows the
//    handler's own cost.
// Needs a display for 2 to 4.

#include <brotli/decode.h>
#include <gtk/gtk.h>
#include <time.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "assets_bench_table.hpp"
#include "gtk/scheme.hpp"
#include "decompress.hpp"
#include "trellis/glib/handle.hpp"
#include "trellis/manifest.hpp"
#include "median.hpp"
#include "rounds.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using trellis::glib::GObjectPtr;
constexpr int decode_rounds = 60;
constexpr int first_rounds = 7;
constexpr int three_rounds = 15;
constexpr int fresh_three_rounds = 31;

double thread_cpu_ms() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

template <class F>
double seconds(F&& work) {
    auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void measure_decoding(const trellis::Asset& asset) {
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
}

// The handler on the app's scheme; "/raw/<path>" and the scheme "bare" serve the same files
// uncompressed from memory; "/mark/<name>" notes the main thread's CPU time.
struct Bench {
    trellis::AppManifest manifest;
    std::unique_ptr<trellis::gtk::AssetServer> server;
    std::map<std::string, std::string, std::less<>> raw;  // key -> decompressed bytes
    std::map<std::string, double> marks;
    std::map<std::string, std::vector<double>> cpu;  // per way, ms per batch
    GMainLoop* loop = nullptr;
    std::string result;
    // The bare scheme decodes each file per request instead of serving it from memory.
    bool bare_decodes = false;
};

std::string_view type_of(std::string_view path) {
    if (path.ends_with(".html")) return "text/html";
    if (path.ends_with(".js")) return "text/javascript";
    return "application/octet-stream";
}

void serve_raw(Bench& bench, WebKitURISchemeRequest* request, std::string_view path) {
    auto found = bench.raw.find(path);
    if (found == bench.raw.end()) found = bench.raw.find("/index.html");
    const std::string& bytes = found->second;
    trellis::gtk::finish_request(request, 200, type_of(found->first), std::nullopt,
                                 trellis::glib::GBytesPtr(g_bytes_new_static(bytes.data(), bytes.size())));
}

void serve(WebKitURISchemeRequest* request, gpointer data) {
    auto& bench = *static_cast<Bench*>(data);
    std::string_view path = webkit_uri_scheme_request_get_path(request);
    if (path.starts_with("/mark/")) {
        const double now = thread_cpu_ms();
        std::string name(path.substr(6));
        if (name.starts_with("begin-")) bench.marks[name.substr(6)] = now;
        else bench.cpu[name.substr(4)].push_back(now - bench.marks[name.substr(4)]);
        trellis::gtk::finish_request(request, 200, "text/plain", std::nullopt,
                                     trellis::glib::GBytesPtr(g_bytes_new_static("", 0)));
    } else if (path.starts_with("/raw/")) {
        serve_raw(bench, request, path.substr(4));
    } else {
        bench.server->serve(request);
    }
}

// The least that serving a file compressed in the table takes: a one-shot decode into a buffer of
// the known size, on the main thread.
void serve_decoded(Bench& bench, WebKitURISchemeRequest* request, std::string_view path) {
    const auto* asset = bench.manifest.assets.find(path);
    if (!asset) asset = bench.manifest.assets.find("/index.html");
    auto* out = static_cast<std::uint8_t*>(g_malloc(asset->size));
    std::size_t size = asset->size;
    if (BrotliDecoderDecompress(asset->compressed.size(), asset->compressed.data(), &size, out) !=
        BROTLI_DECODER_RESULT_SUCCESS)
        std::abort();
    trellis::gtk::finish_request(request, 200, type_of(asset->key), std::nullopt,
                                 trellis::glib::GBytesPtr(g_bytes_new_take(out, size)));
}

void serve_bare(WebKitURISchemeRequest* request, gpointer data) {
    auto& bench = *static_cast<Bench*>(data);
    std::string_view path = webkit_uri_scheme_request_get_path(request);
    if (bench.bare_decodes)
        serve_decoded(bench, request, path);
    else
        serve_raw(bench, request, path);
}

void title_changed(WebKitWebView* view, GParamSpec*, gpointer data) {
    auto& bench = *static_cast<Bench*>(data);
    const char* title = webkit_web_view_get_title(view);
    if (!title || !std::string_view(title).starts_with("result:")) return;
    bench.result = title + 7;
    g_main_loop_quit(bench.loop);
}

// A web view on a context with both schemes and no memory cache; the window owns the view.
struct View {
    explicit View(Bench& bench) {
        context = GObjectPtr<WebKitWebContext>::adopt(webkit_web_context_new());
        webkit_web_context_set_cache_model(context.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
        webkit_web_context_register_uri_scheme(context.get(), trellis::gtk::app_scheme, serve, &bench, nullptr);
        webkit_web_context_register_uri_scheme(context.get(), "bare", serve_bare, &bench, nullptr);
        for (const char* scheme : {trellis::gtk::app_scheme, "bare"})
            webkit_security_manager_register_uri_scheme_as_secure(
                webkit_web_context_get_security_manager(context.get()), scheme);
        window = gtk_offscreen_window_new();
        view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context.get(), nullptr));
        gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
        gtk_widget_show_all(window);
        g_signal_connect(view, "notify::title", G_CALLBACK(title_changed), &bench);
        bench.loop = main_loop.get();
    }
    ~View() { gtk_widget_destroy(window); }

    // Loads the page and returns what it reports in its title.
    std::string run(Bench& bench, const std::string& url) {
        bench.result.clear();
        webkit_web_view_load_uri(view, url.c_str());
        g_main_loop_run(main_loop.get());
        return bench.result;
    }

    GObjectPtr<WebKitWebContext> context;
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    trellis::glib::GPtr<GMainLoop, g_main_loop_unref> main_loop{g_main_loop_new(nullptr, FALSE)};
};

std::string origin(bool bare) { return bare ? "bare://localhost" : trellis::gtk::app_origin; }

void measure_serving(Bench& bench) {
    View view(bench);
    auto result = nlohmann::json::parse(view.run(bench, origin(false) + "/index.html"));
    const int batch = result["batch"].get<int>();
    const auto size = bench.raw.at("/three.core.js").size();
    if (result["bytes"]["served"] != size || result["bytes"]["raw"] != size) {
        std::printf("serving: the page received the wrong number of bytes: %s\n", result.dump().c_str());
        std::exit(1);
    }
    // Per request, without the warm-up round.
    auto per_request = [&](const std::string& way) {
        std::vector<double> values(bench.cpu[way].begin() + 1, bench.cpu[way].end());
        for (auto& value : values) value /= batch;
        return values;
    };
    auto served_cpu = per_request("served"), raw_cpu = per_request("raw");
    std::vector<double> ratios;
    for (std::size_t i = 0; i < served_cpu.size(); ++i) ratios.push_back(served_cpu[i] / raw_cpu[i]);
    std::printf("main-thread CPU time per request for three.core.js, medians of %zu batches of %d:\n",
                served_cpu.size(), batch);
    std::printf("  handler %.3f ms, bare handler uncompressed %.3f ms, ratio %.2f (goal <= 2)\n", median(served_cpu),
                median(raw_cpu), median(ratios));
    const double served = median(result["wall"]["served"].get<std::vector<double>>());
    const double raw = median(result["wall"]["raw"].get<std::vector<double>>());
    std::printf("wall time per request: handler %.2f ms, bare %.2f ms, ratio %.2f\n", served, raw, served / raw);
}

// One first request in this fresh process; prints its milliseconds.
int first_request(Bench& bench, bool bare) {
    View view(bench);
    std::printf("%s\n", view.run(bench, origin(false) + (bare ? "/first.html?raw" : "/first.html")).c_str());
    return 0;
}

// The three.js page in this fresh process; prints its milliseconds.
int fresh_three(Bench& bench, bool bare) {
    bench.bare_decodes = true;
    View view(bench);
    std::printf("%s\n", view.run(bench, origin(bare) + "/three.html").c_str());
    return 0;
}

double run_child(const char* self, const char* mode, const char* way) {
    std::string command = std::string(self) + " " + mode + " " + way;
    std::unique_ptr<FILE, int (*)(FILE*)> child(popen(command.c_str(), "r"), pclose);
    char line[64] = {};
    if (!child || !std::fgets(line, sizeof line, child.get())) std::exit(1);
    return std::atof(line);
}

void measure_first(const char* self) {
    std::vector<double> served, raw, ratios;
    for (int round = 0; round < first_rounds; ++round) {
        served.push_back(run_child(self, "--first", "served"));
        raw.push_back(run_child(self, "--first", "raw"));
        ratios.push_back(served.back() / raw.back());
    }
    std::printf("first request for three.core.js in a fresh process, medians of %d: handler %.2f ms, bare %.2f ms, "
                "ratio %.2f\n",
                first_rounds, median(served), median(raw), median(ratios));
}

void measure_three(Bench& bench) {
    View view(bench);
    std::vector<double> served, bare, ratios;
    for (int round = -1; round < three_rounds; ++round) {
        double a = std::atof(view.run(bench, origin(false) + "/three.html?" + std::to_string(round)).c_str());
        double b = std::atof(view.run(bench, origin(true) + "/three.html?" + std::to_string(round)).c_str());
        if (round < 0) continue;
        served.push_back(a);
        bare.push_back(b);
        ratios.push_back(a / b);
    }
    std::printf("three.js page in a warm process, navigation start to module evaluated, medians of %d: handler %.1f "
                "ms, bare from memory %.1f ms, ratio %.3f (goal <= 1.05)\n",
                three_rounds, median(served), median(bare), median(ratios));
}

void measure_fresh_three(const char* self) {
    PairedFigures times;
    for (int round = 0; round < fresh_three_rounds; ++round) {
        double served = 0, bare = 0;
        run_alternating(
            round, [&] { served = run_child(self, "--three", "served"); },
            [&] { bare = run_child(self, "--three", "bare"); });
        times.add(served, bare);
    }
    const auto ratio = median_interval(times.ratios);
    std::printf("three.js page in a fresh process, navigation start to module evaluated, medians of %d: handler "
                "%.1f ms, bare decoding per request %.1f ms, ratio %.3f (95 %% interval %.3f to %.3f; goal <= 1.05)\n",
                fresh_three_rounds, median(times.first), median(times.second), ratio.median, ratio.low, ratio.high);
}

}  // namespace

int main(int argc, char** argv) {
    Bench bench;
    bench.manifest.assets = bench_assets::table();
    bench.manifest.config.security.csp = "default-src 'self'; script-src 'self'";
    bench.manifest.page_policy = trellis::parse_policy(bench.manifest.config.security.csp);
    const bool child = argc == 3 && std::strcmp(argv[1], "--first") == 0;
    // A fresh process for the three.js page decodes nothing ahead, as a launch of the app does not.
    const bool three_child = argc == 3 && std::strcmp(argv[1], "--three") == 0;
    if (!three_child)
        for (const auto& asset : bench.manifest.assets.slots)
            if (!asset.key.empty())
                bench.raw.emplace(std::string(asset.key), trellis::protocol::decompress(asset).value());
    if (!gtk_init_check(nullptr, nullptr)) {
        std::puts("not measured: no display");
        return 1;
    }
    bench.server = std::make_unique<trellis::gtk::AssetServer>(bench.manifest);
    if (child) return first_request(bench, std::strcmp(argv[2], "raw") == 0);
    if (three_child) return fresh_three(bench, std::strcmp(argv[2], "bare") == 0);

    measure_decoding(*bench.manifest.assets.find("/three.core.js"));
    std::fflush(stdout);
    measure_serving(bench);
    std::fflush(stdout);
    measure_first(argv[0]);
    std::fflush(stdout);
    measure_three(bench);
    std::fflush(stdout);
    measure_fresh_three(argv[0]);
    return 0;
}
