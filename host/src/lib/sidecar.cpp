/*
 * Produces the agent's address as JSON and the per-run bearer token. sidecar_info and the
 * watcher's announcement both go through serialize_sidecar_info, so they give the same shape.
 */
#include "sidecar.hpp"

#include <array>

#include "trellis/random.hpp"

namespace app_lib {

void serialize_sidecar_info(const SidecarInfo& info, std::string& out) {
    out += R"({"port":)";
    out += std::to_string(info.port);
    out += R"(,"token":)";
    // dump() quotes and escapes the token as a JSON string.
    out += nlohmann::json(info.token).dump();
    out += '}';
}

nlohmann::json sidecar_info(SidecarState& state) {
    // Copied out under the lock, so the serializing and parsing happen without holding it.
    std::optional<SidecarInfo> info = *state.info.lock();
    if (!info) return nullptr;
    std::string text;
    serialize_sidecar_info(*info, text);
    return nlohmann::json::parse(text);
}

std::string encode_token_hex(std::span<const unsigned char> bytes) {
    constexpr std::string_view digits = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (unsigned char byte : bytes) {
        // High half first: byte 0xA7 gives "a", then "7".
        text += digits[byte >> 4];
        text += digits[byte & 0x0f];
    }
    return text;
}

trellis::Result<std::string> make_token() {
    std::array<unsigned char, 32> bytes{};
    if (auto filled = trellis::random_bytes(bytes); !filled) return filled.error();
    return encode_token_hex(bytes);
}

}  // namespace app_lib
