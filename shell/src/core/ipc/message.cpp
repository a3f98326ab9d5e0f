#include "ipc/message.hpp"

namespace trellis::ipc {
namespace {

Received malformed(std::string reason) { return Malformed{"invalid IPC message: " + std::move(reason)}; }

// Deeper values would make the recursive JSON writer run out of stack when they are passed on.
constexpr int max_depth = 128;

bool within_depth(std::string_view text) {
    int depth = 0;
    bool in_string = false, escaped = false;
    for (char c : text) {
        if (in_string) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > max_depth) return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

// Padded Base64, as the page's btoa() writes it.
std::optional<Binary> decode_base64(std::string_view text) {
    static constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    if (text.size() % 4 != 0) return std::nullopt;
    std::size_t padding = text.ends_with("==") ? 2 : text.ends_with("=") ? 1 : 0;
    Binary bytes;
    bytes.reserve(text.size() / 4 * 3);
    std::uint32_t bits = 0;
    for (std::size_t i = 0; i < text.size() - padding; ++i) {
        auto value = alphabet.find(text[i]);
        if (value == std::string_view::npos) return std::nullopt;
        bits = (bits << 6) | static_cast<std::uint32_t>(value);
        if (i % 4 == 3) {
            bytes.push_back(static_cast<std::uint8_t>(bits >> 16));
            bytes.push_back(static_cast<std::uint8_t>(bits >> 8));
            bytes.push_back(static_cast<std::uint8_t>(bits));
        }
    }
    if (padding == 2) bytes.push_back(static_cast<std::uint8_t>(bits >> 4));
    if (padding == 1) {
        bytes.push_back(static_cast<std::uint8_t>(bits >> 10));
        bytes.push_back(static_cast<std::uint8_t>(bits >> 2));
    }
    return bytes;
}

}  // namespace

Received read_message(const InvokeKey& key, std::string_view text) {
    std::size_t key_size = key.text().size();
    if (text.size() < key_size || !key.matches(text.substr(0, key_size))) return Dropped{};

    text.remove_prefix(key_size);
    if (!within_depth(text)) return malformed("the envelope nests deeper than " + std::to_string(max_depth) + " levels");
    auto envelope = nlohmann::json::parse(text, nullptr, false);
    if (envelope.is_discarded()) return malformed("the envelope is not JSON");
    if (!envelope.is_object()) return malformed("the envelope is not an object");

    Message message;
    auto command = envelope.find("cmd");
    if (command == envelope.end() || !command->is_string()) return malformed("\"cmd\" must be a text");
    message.command = command->get<std::string>();

    auto payload = envelope.find("payload");
    auto bytes = envelope.find("bytes");
    if (payload != envelope.end() && bytes != envelope.end())
        return malformed("the request has both a JSON and a binary payload");
    if (payload != envelope.end()) {
        message.body = std::move(*payload);
    } else if (bytes != envelope.end()) {
        auto decoded = bytes->is_string() ? decode_base64(bytes->get_ref<const std::string&>()) : std::nullopt;
        if (!decoded) return malformed("\"bytes\" must be padded Base64");
        message.body = std::move(*decoded);
    } else {
        return malformed("the request has no payload");
    }
    return message;
}

std::optional<std::uint64_t> whole_number(const nlohmann::json& value, std::uint64_t max) {
    if (value.is_number_unsigned() && value.get<std::uint64_t>() <= max) return value.get<std::uint64_t>();
    if (value.is_number_integer() && value.get<std::int64_t>() >= 0 &&
        static_cast<std::uint64_t>(value.get<std::int64_t>()) <= max)
        return static_cast<std::uint64_t>(value.get<std::int64_t>());
    return std::nullopt;
}

std::string json_text(const nlohmann::json& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool served_by_app(std::string_view uri, std::string_view origin) {
    return uri.size() > origin.size() && uri.starts_with(origin) && uri[origin.size()] == '/';
}

}  // namespace trellis::ipc
