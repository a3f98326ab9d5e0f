#include "ipc/message.hpp"

namespace trellis::ipc {
namespace {

Received malformed(std::string reason) { return Malformed{"invalid IPC message: " + std::move(reason)}; }

// Deeper values would make the recursive JSON writer run out of stack when they are passed on.
constexpr int max_depth = 128;

// JSON text never holds a NUL, and the JSON reader would take one for the end of its input,
// leaving the rest unread.
bool without_nul(std::string_view text) { return text.find('\0') == std::string_view::npos; }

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

// The envelope exactly as the bridge script writes it, {"cmd":"…","payload":…} or
// {"cmd":"…","bytes":"…"}, with a command of printable ASCII without escapes: read without
// building the envelope as a document. Anything else (spaces, escapes, other keys or order, a
// payload that does not parse) is left to `read_envelope`, which gives the same message or the
// error.
std::optional<Message> read_as_written(std::string_view text) {
    constexpr std::string_view head = R"({"cmd":")";
    if (!text.starts_with(head)) return std::nullopt;
    std::size_t end = head.size();
    for (; end < text.size() && text[end] != '"'; ++end) {
        auto c = static_cast<unsigned char>(text[end]);
        if (c < 0x20 || c > 0x7e || c == '\\') return std::nullopt;
    }
    if (end == text.size()) return std::nullopt;
    Message message{.command = std::string(text.substr(head.size(), end - head.size()))};
    std::string_view rest = text.substr(end + 1);

    constexpr std::string_view payload = R"(,"payload":)", bytes = R"(,"bytes":")";
    if (rest.starts_with(payload) && rest.ends_with('}')) {
        auto value = nlohmann::json::parse(rest.substr(payload.size(), rest.size() - payload.size() - 1), nullptr, false);
        if (value.is_discarded()) return std::nullopt;
        message.body = std::move(value);
        return message;
    }
    if (rest.starts_with(bytes) && rest.ends_with(R"("})")) {
        // Base64 holds neither quotes nor escapes, so a text that decodes was the whole member.
        auto decoded = decode_base64(rest.substr(bytes.size(), rest.size() - bytes.size() - 2));
        if (!decoded) return std::nullopt;
        message.body = std::move(*decoded);
        return message;
    }
    return std::nullopt;
}

}  // namespace

Received read_message(const InvokeKey& key, std::string_view text) {
    std::size_t key_size = key.text().size();
    if (text.size() < key_size || !key.matches(text.substr(0, key_size))) return Dropped{};

    text.remove_prefix(key_size);
    if (without_nul(text) && within_depth(text))
        if (auto written = read_as_written(text)) return std::move(*written);
    return read_envelope(text);
}

Received read_envelope(std::string_view text) {
    if (!within_depth(text)) return malformed("the envelope nests deeper than " + std::to_string(max_depth) + " levels");
    auto envelope = nlohmann::json::parse(text, nullptr, false);
    if (envelope.is_discarded() || !without_nul(text)) return malformed("the envelope is not JSON");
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
