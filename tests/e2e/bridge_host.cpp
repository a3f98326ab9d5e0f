// A test build of the host that serves the bridge's test pages (bridge_pages/) and answers a few
// host commands of its own besides the host's: the test's settings, a report line, an echo, an
// event sent from another thread, a stream over a channel, one that releases its answer unanswered
// and one that only says it ran. Its plug-in calls a command from a page script, at the earliest
// moment a page can.

#include <cstdio>
#include <chrono>
#include <thread>
#include <nlohmann/json.hpp>

#include "bridge_pages.hpp"
#include "lib/host.hpp"
#include "test_environment.hpp"
#include "trellis/channel.hpp"
#include "trellis/fatal.hpp"

namespace {

void print_line(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

class EarlyCall final : public trellis::Plugin {
public:
    std::string_view name() const override { return "early-call"; }
    std::vector<std::string> page_scripts() const override {
        return {"window.earlyVersion = window.__trellisBridge__.invoke(\"plugin:app|version\");"};
    }
};

bool test_commands(trellis::InvokeRequest& request) {
    trellis::Arguments args(request);
    const std::string& command = request.command;
    if (command == "e2e_settings") {
        request.responder.resolve(
            {{"recorder", test_environment("MONDREVIX_TEST_RECORDER")}, {"page", test_environment("MONDREVIX_TEST_PAGE")}});
    } else if (command == "e2e_report") {
        print_line("E2E " + request.body.json()->dump());
        request.responder.resolve(nullptr);
    } else if (command == "e2e_echo") {
        if (const auto* bytes = request.body.bytes())
            request.responder.resolve(*bytes);
        else
            request.responder.resolve(args.optional("value").value());
    } else if (command == "e2e_emit") {
        std::thread([app = request.app, value = args.optional("value").value()] {
            (void)app->emit("e2e-ping", value);
        }).detach();
        request.responder.resolve(nullptr);
    } else if (command == "e2e_flood") {
        // `count` events "sidecar-ready" from another thread, `pause_us` apart, then "e2e-flood-done".
        std::thread([app = request.app, count = args.number("count", 1000000).value(),
                     pause = std::chrono::microseconds(args.number("pause_us", 1000000).value())] {
            for (std::uint64_t i = 0; i < count; ++i) {
                (void)app->emit("sidecar-ready", {{"port", 53211}, {"token", "secret-" + std::to_string(i)}});
                if (pause.count() > 0) std::this_thread::sleep_for(pause);
            }
            (void)app->emit("e2e-flood-done", count);
        }).detach();
        request.responder.resolve(nullptr);
    } else if (command == "e2e_stream") {
        auto channel = trellis::Channel::from_argument(request, "onEvent");
        if (!channel) {
            request.responder.reject(channel.error().message);
            return true;
        }
        std::thread([channel = *channel, count = args.number("count", 10000).value()] {
            for (std::uint64_t i = 0; i < count; ++i) channel.send(i);
        }).detach();
        request.responder.resolve(nullptr);
    } else if (command == "e2e_drop") {
        trellis::Responder released = std::move(request.responder);
    } else if (command == "e2e_touch") {
        print_line("TOUCHED");
        request.responder.resolve(nullptr);
    } else {
        return app_lib::handle_invoke(request);
    }
    return true;
}

}  // namespace

int main() {
    trellis::install_fatal_handlers();
    trellis::Builder builder = app_lib::assemble();
    builder.invoke_handler(test_commands).plugin(std::make_unique<EarlyCall>());
    app_lib::launch(std::move(builder), bridge_pages::assets());
}
