// The round trip page -> host -> page of a trivial granted command through the bridge, against
// the bare round trip of a WebKitGTK script message handler with reply that this bench adds to the
// same web view. The page alternates the two, so both run in the same page and web process.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <string>
#include <nlohmann/json.hpp>

#include "ipc_bench_pages.hpp"
#include "lib/host.hpp"
#include "trellis/backend.hpp"
#include "trellis/fatal.hpp"
#include "trellis/glib/handle.hpp"
#include "../page_bench.hpp"

namespace {

using trellis::glib::GObjectPtr;

// The first round of each kind is a warm-up. A round lasts some 50 ms, short enough that both
// ways of a pair meet the same state of this shared machine; one stall moves a round's ratio a
// lot, so the median takes many rounds.
struct Kind {
    const char* suffix;
    const char* title;
    int calls;
    int rounds;
    double goal;
};
constexpr Kind sequential{"", "sequential awaited calls", 200, 61, 1.2};
constexpr Kind concurrent{"_concurrent", "concurrent calls awaited together", 2000, 41, 1.3};

gboolean on_bare_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer) {
    auto pong = GObjectPtr<JSCValue>::adopt(jsc_value_new_string(jsc_value_get_context(value), "pong"));
    webkit_script_message_reply_return_value(reply, pong.get());
    return TRUE;
}

// Runs after window main exists, before its page can post anything.
trellis::Result<void> add_bare_handler(trellis::App&) {
    trellis::glib::GListPtr windows(gtk_window_list_toplevels());
    for (GList* item = windows.get(); item; item = item->next) {
        GtkWidget* child = gtk_bin_get_child(GTK_BIN(item->data));
        if (!child || !WEBKIT_IS_WEB_VIEW(child)) continue;
        WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(WEBKIT_WEB_VIEW(child));
        g_signal_connect(content, "script-message-with-reply-received::bare", G_CALLBACK(on_bare_message), nullptr);
        webkit_user_content_manager_register_script_message_handler_with_reply(content, "bare", nullptr);
    }
    return {};
}

// Prints the medians of one kind of round and the median of each round's ratio.
void report_kind(const nlohmann::json& results, const Kind& kind) {
    const std::string suffix = kind.suffix;
    const PairedRounds rounds = paired_rounds(results, "bridge" + suffix, "bare" + suffix, kind.rounds);
    std::printf("ipc, %d %s per round, medians of %d rounds:\n", kind.calls, kind.title, kind.rounds - 1);
    std::printf("  bridge (plugin:app|version)  %8.1f us per call\n", rounds.first);
    std::printf("  bare message handler         %8.1f us per call\n", rounds.second);
    std::printf("  ratio of each round's pair   %8.2f (goal <= %.2f)\n", rounds.ratio, kind.goal);
}

void report(trellis::App& app, const nlohmann::json& results) {
    report_kind(results, sequential);
    report_kind(results, concurrent);
    std::fflush(stdout);
    app.exit(0);
}

bool bench_commands(trellis::InvokeRequest& request) {
    if (request.command == "bench_settings") {
        request.responder.resolve({{"sequential", {{"calls", sequential.calls}, {"rounds", sequential.rounds}}},
                                   {"concurrent", {{"calls", concurrent.calls}, {"rounds", concurrent.rounds}}}});
        return true;
    }
    if (request.command == "bench_results") {
        request.responder.resolve(nullptr);
        report(*request.app, *request.body.json());
        return true;
    }
    return false;
}

}  // namespace

int main() {
    trellis::install_fatal_handlers();
    trellis::Builder builder;
    builder.invoke_handler(bench_commands).setup(add_bare_handler);
    run_page_bench(builder, ipc_bench_pages::assets());
}
