// Events from a thread of the host to a page listener through the bridge, against the bare push
// of the same text into the same web view: a plain WebKitGTK call of a page function, posted to
// the main thread as the bridge's events are. The page alternates the two, so both run in the
// same page and web process.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <string>
#include <thread>
#include <nlohmann/json.hpp>

#include "events_bench_pages.hpp"
#include "lib/host.hpp"
#include "trellis/backend.hpp"
#include "trellis/fatal.hpp"
#include "trellis/glib/handle.hpp"
#include "../page_bench.hpp"

namespace {

constexpr int events_per_round = 5000;
constexpr int rounds = 11;  // the first is a warm-up
constexpr std::string_view bare_body = "window.bareHeard(payload);";

const nlohmann::json payload = {{"port", 53211}, {"token", "0123456789abcdef0123456789abcdef"}};

WebKitWebView* page_view() {
    trellis::glib::GListPtr windows(gtk_window_list_toplevels());
    for (GList* item = windows.get(); item; item = item->next) {
        GtkWidget* child = gtk_bin_get_child(GTK_BIN(item->data));
        if (child && WEBKIT_IS_WEB_VIEW(child)) return WEBKIT_WEB_VIEW(child);
    }
    return nullptr;
}

// What the bridge does for one listener, minus its routing and its checks: the event's text as
// the argument of a page function.
void bare_push(WebKitWebView* view, const std::string& text) {
    GVariantBuilder args;
    g_variant_builder_init(&args, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&args, "{sv}", "payload", g_variant_new_string(text.c_str()));
    trellis::glib::GVariantPtr arguments(g_variant_ref_sink(g_variant_builder_end(&args)));
    webkit_web_view_call_async_javascript_function(view, bare_body.data(), static_cast<gssize>(bare_body.size()),
                                                   arguments.get(), nullptr, nullptr, nullptr, nullptr, nullptr);
}

void send(trellis::App* app, bool bare, int count) {
    for (int i = 0; i < count; ++i) {
        if (!bare) {
            (void)app->emit("bench-event", payload);
            continue;
        }
        app->post([payload = payload] {
            static WebKitWebView* view = page_view();
            bare_push(view, nlohmann::json{{"event", "bench-event"}, {"id", 1}, {"payload", payload}}.dump());
        });
    }
}

void report(trellis::App& app, const nlohmann::json& results) {
    const PairedRounds paired = paired_rounds(results, "bridge", "bare", rounds);
    std::printf("events, %d from a host thread per round, medians of %d rounds:\n", events_per_round, rounds - 1);
    std::printf("  bridge (emit -> page listener)  %8.2f us per event\n", paired.first);
    std::printf("  bare push to a page function    %8.2f us per event\n", paired.second);
    std::printf("  ratio of each round's pair      %8.2f\n", paired.ratio);
    std::fflush(stdout);
    app.exit(0);
}

bool bench_commands(trellis::InvokeRequest& request) {
    if (request.command == "bench_settings") {
        request.responder.resolve({{"events", events_per_round}, {"rounds", rounds}});
    } else if (request.command == "bench_send") {
        const nlohmann::json& args = *request.body.json();
        std::thread(send, request.app, args["way"] == "bare", args["count"].get<int>()).detach();
        request.responder.resolve(nullptr);
    } else if (request.command == "bench_results") {
        request.responder.resolve(nullptr);
        report(*request.app, *request.body.json());
    } else {
        return false;
    }
    return true;
}

}  // namespace

int main() {
    trellis::install_fatal_handlers();
    trellis::Builder builder;
    builder.invoke_handler(bench_commands);
    run_page_bench(builder, events_bench_pages::assets());
}
