// Asks for a name with the single instance's claim, as the host's entry does. The launch that
// goes on prints "primary" and then, for each later launch, a line of JSON with its arguments
// and working directory, answering it with exit code 3; it ends after PROBE_LAUNCHES of them
// (none: at once). A later launch ends with that answer.
// Usage: single-instance-probe ARGUMENTS...

#include <gio/gio.h>

#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "trellis/glib/handle.hpp"
#include "trellis/plugins/single_instance_claim.hpp"

namespace {

using LoopPtr = trellis::glib::GPtr<GMainLoop, g_main_loop_unref>;
using StrvPtr = trellis::glib::GPtr<char*, g_strfreev>;
constexpr int answer = 3;

struct Listener {
    int remaining;
    GMainLoop* loop;
};

int on_command_line(GApplication*, GApplicationCommandLine* line, gpointer data) {
    auto& listener = *static_cast<Listener*>(data);
    int count = 0;
    StrvPtr args(g_application_command_line_get_arguments(line, &count));
    const char* cwd = g_application_command_line_get_cwd(line);
    nlohmann::json record{{"args", std::vector<std::string>(args.get(), args.get() + count)}, {"cwd", cwd ? cwd : ""}};
    std::puts(record.dump().c_str());
    std::fflush(stdout);
    if (--listener.remaining == 0) g_main_loop_quit(listener.loop);
    return answer;
}

}  // namespace

int main(int argc, char** argv) {
    auto claimed = trellis::plugins::single_instance::claim("dev.mondrevix.test.probe", {argv, argv + argc});
    if (!claimed) {
        std::fprintf(stderr, "%s\n", claimed.error().message.c_str());
        return 1;
    }
    std::puts("primary");
    std::fflush(stdout);
    const char* launches = std::getenv("PROBE_LAUNCHES");
    Listener listener{launches ? std::atoi(launches) : 0, nullptr};
    if (listener.remaining <= 0 || !claimed->application) return 0;
    LoopPtr loop(g_main_loop_new(nullptr, FALSE));
    listener.loop = loop.get();
    g_signal_connect(claimed->application.get(), "command-line", G_CALLBACK(on_command_line), &listener);
    g_main_loop_run(loop.get());
    // The last answer is still on its way out.
    g_dbus_connection_flush_sync(g_application_get_dbus_connection(claimed->application.get()), nullptr, nullptr);
}
