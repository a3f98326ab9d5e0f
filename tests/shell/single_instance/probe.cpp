// Asks for a name with the single instance's claim, as the host's entry does. The launch that
// goes on prints "primary" and then, for each later launch, a line of JSON with its arguments
// and working directory, answering it with exit code 3 (after PROBE_STALL seconds, if set); it
// ends after PROBE_LAUNCHES of them (none: at once). A later launch ends with that answer, or
// with 1 and the claim's error after PROBE_ANSWER_LIMIT seconds (default: the shipped limit).
// Usage: single-instance-probe ARGUMENTS...

#include <gio/gio.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <nlohmann/json.hpp>

#include "trellis/glib/handle.hpp"
#include "trellis/plugins/single_instance_claim.hpp"

namespace {

using LoopPtr = trellis::glib::GPtr<GMainLoop, g_main_loop_unref>;
using StrvPtr = trellis::glib::GPtr<char*, g_strfreev>;
constexpr int answer = 3;

struct Listener {
    int remaining;
    int stall_seconds;
    GMainLoop* loop;
};

int number(const char* name, int otherwise) {
    const char* value = std::getenv(name);
    return value ? std::atoi(value) : otherwise;
}

int on_command_line(GApplication*, GApplicationCommandLine* line, gpointer data) {
    auto& listener = *static_cast<Listener*>(data);
    int count = 0;
    StrvPtr args(g_application_command_line_get_arguments(line, &count));
    const char* cwd = g_application_command_line_get_cwd(line);
    nlohmann::json record{{"args", std::vector<std::string>(args.get(), args.get() + count)}, {"cwd", cwd ? cwd : ""}};
    std::puts(record.dump().c_str());
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::seconds(listener.stall_seconds));
    if (--listener.remaining == 0) g_main_loop_quit(listener.loop);
    return answer;
}

}  // namespace

int main(int argc, char** argv) {
    namespace single_instance = trellis::plugins::single_instance;
    const std::chrono::seconds limit(number("PROBE_ANSWER_LIMIT", static_cast<int>(single_instance::answer_limit.count())));
    auto claimed = single_instance::claim("dev.mondrevix.test.probe", {argv, argv + argc}, limit);
    if (!claimed) {
        std::fprintf(stderr, "%s\n", claimed.error().message.c_str());
        return 1;
    }
    std::puts("primary");
    std::fflush(stdout);
    Listener listener{number("PROBE_LAUNCHES", 0), number("PROBE_STALL", 0), nullptr};
    if (listener.remaining <= 0 || !claimed->application) return 0;
    LoopPtr loop(g_main_loop_new(nullptr, FALSE));
    listener.loop = loop.get();
    g_signal_connect(claimed->application.get(), "command-line", G_CALLBACK(on_command_line), &listener);
    g_main_loop_run(loop.get());
    // The last answer is still on its way out.
    g_dbus_connection_flush_sync(g_application_get_dbus_connection(claimed->application.get()), nullptr, nullptr);
}
