/*
 * Drains the agent's output events until the channel closes. A stdout line whose trimmed text is a
 * valid "PORT=" handshake stores the address in SidecarState and emits "sidecar-ready" with the
 * same JSON. Other stdout lines are logged at info and stderr lines at warn, and termination is
 * logged with its exit code and signal. Each valid handshake announces again and replaces the
 * stored address.
 */
#include <string>
#include <type_traits>
#include <variant>

#include "sidecar.hpp"
#include "trellis/log.hpp"
#include "trellis/utf8.hpp"

namespace app_lib {
namespace {

namespace log = trellis::log;
namespace event = trellis::plugins::shell::command_event;

constexpr std::string_view target = "sidecar";

std::string optional_text(const std::optional<int>& value) {
    return value ? std::to_string(*value) : std::string("none");
}

// Stores the address before telling the pages, so that a page that hears the event and then
// asks `sidecar_info` finds it.
void announce(trellis::App& app, const std::string& token, std::uint16_t port) {
    // The level check avoids building the message when info logging is off.
    if (log::enabled(log::Level::Info)) log::info(target, "ready on 127.0.0.1:" + std::to_string(port));
    SidecarInfo info{.port = port, .token = token};
    std::string payload;
    // Serialized before info is moved into the state below.
    serialize_sidecar_info(info, payload);
    *app.state<SidecarState>().info.lock() = std::move(info);
    (void)app.emit("sidecar-ready", nlohmann::json::parse(payload));
}

void on_stdout(trellis::App& app, const std::string& token, const std::string& bytes) {
    // Invalid bytes are made valid first, because the trimmers require UTF-8.
    std::string text = trellis::valid_utf8(bytes);
    // The line is trimmed first, so " PORT=5000\r\n" still counts as a handshake.
    HandshakeLine handshake = read_handshake(trim_white_space(text));
    if (handshake.kind == Handshake::Valid) return announce(app, token, handshake.port);
    // A line that starts with "PORT=" but has a bad port is neither announced nor logged.
    if (handshake.kind == Handshake::Invalid) return;
    if (log::enabled(log::Level::Info)) log::info(target, trim_end_white_space(text));
}

}  // namespace

void watch_sidecar_output(trellis::plugins::shell::EventReceiver events, trellis::App& app, std::string token) {
    // recv gives nothing once the channel closes, which ends the loop and the task.
    while (auto next = events.recv()) {
        std::visit(
            [&](const auto& e) {
                using E = std::decay_t<decltype(e)>;
                if constexpr (std::is_same_v<E, event::Stdout>) {
                    on_stdout(app, token, e.line);
                } else if constexpr (std::is_same_v<E, event::Stderr>) {
                    if (log::enabled(log::Level::Warn)) log::warn(target, trim_end_white_space(trellis::valid_utf8(e.line)));
                } else if constexpr (std::is_same_v<E, event::Terminated>) {
                    // Logged without a level check; a missing code or signal shows as "none".
                    log::warn(target, "terminated: exit code " + optional_text(e.code) + ", signal " +
                                          optional_text(e.signal));
                }
                // Errors of the child-process component are dropped.
            },
            *next);
    }
}

}  // namespace app_lib
