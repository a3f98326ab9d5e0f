#pragma once
// The host's view of the local agent: its child process and, once announced, its address.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "trellis/app.hpp"
#include "trellis/guarded.hpp"
#include "trellis/plugins/shell.hpp"

namespace app_lib {

struct SidecarInfo {
    std::uint16_t port = 0;
    std::string token;
    friend bool operator==(const SidecarInfo&, const SidecarInfo&) = default;
};

struct Sidecar {
    trellis::Guarded<std::optional<trellis::plugins::shell::CommandChild>> child;
};

struct SidecarState {
    trellis::Guarded<std::optional<SidecarInfo>> info;
};

// Appends {"port":<port>,"token":"<token>"}, without white space, in that order.
void serialize_sidecar_info(const SidecarInfo& info, std::string& out);

// The answer of the command `sidecar_info`: null until the agent has announced itself.
nlohmann::json sidecar_info(SidecarState& state);

// Two lower-case hexadecimal digits per byte, high half first.
std::string encode_token_hex(std::span<const unsigned char> bytes);

// 32 bytes of the system's random source, as 64 hexadecimal digits.
trellis::Result<std::string> make_token();

// The port of a handshake line "PORT=<port>" that has been trimmed; nothing when the line is no
// handshake or its port is invalid.
enum class Handshake { None, Invalid, Valid };
struct HandshakeLine {
    Handshake kind = Handshake::None;
    std::uint16_t port = 0;
};
HandshakeLine read_handshake(std::string_view trimmed);

// Without Unicode white space at both ends, or at the end only. The text must be UTF-8.
std::string_view trim_white_space(std::string_view text);
std::string_view trim_end_white_space(std::string_view text);

// Logs what the agent writes and learns its address from its handshake line; runs until the
// channel closes. Runs on a worker thread.
void watch_sidecar_output(trellis::plugins::shell::EventReceiver events, trellis::App& app, std::string token);

}  // namespace app_lib
