/*
 * Trims Unicode white space from UTF-8 text and parses the agent's "PORT=" handshake line. The
 * trimmers decode one code point at a time from either end, and they rely on their input already
 * being valid UTF-8.
 */
#include "sidecar.hpp"

namespace app_lib {
namespace {

bool continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

bool white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// The code point of the valid sequence at the start of `text`.
char32_t code_point(std::string_view text, std::size_t length) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    if (length == 1) return byte(0);
    // Keeps the lead byte's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for four. For
    // C2 A0 this gives (0xC2 & 0x1F) = 2, and then (2 << 6) | 0x20 = U+00A0.
    char32_t value = byte(0) & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) value = (value << 6) | (byte(i) & 0x3F);
    return value;
}

std::size_t sequence_length(unsigned char byte) {
    if (byte < 0x80) return 1;
    // Lead bytes 0xC0 to 0xDF start two-byte sequences; continuation bytes never reach here in
    // valid UTF-8.
    if (byte < 0xE0) return 2;
    if (byte < 0xF0) return 3;
    return 4;
}

}  // namespace

std::string_view trim_end_white_space(std::string_view text) {
    while (!text.empty()) {
        std::size_t start = text.size() - 1;
        while (start > 0 && continuation(static_cast<unsigned char>(text[start]))) --start;
        if (!white_space(code_point(text.substr(start), text.size() - start))) break;
        text.remove_suffix(text.size() - start);
    }
    return text;
}

std::string_view trim_white_space(std::string_view text) {
    while (!text.empty()) {
        std::size_t length = sequence_length(static_cast<unsigned char>(text[0]));
        // A sequence longer than what remains stops the trimming instead of reading past the end.
        if (length > text.size() || !white_space(code_point(text, length))) break;
        text.remove_prefix(length);
    }
    return trim_end_white_space(text);
}

HandshakeLine read_handshake(std::string_view trimmed) {
    constexpr std::string_view word = "PORT=";
    if (!trimmed.starts_with(word)) return {};
    std::string_view rest = trimmed.substr(word.size());
    // One '+' is accepted, so "PORT=+80" gives 80, while "PORT=" and "PORT=+" are Invalid.
    if (rest.starts_with('+')) rest.remove_prefix(1);
    if (rest.empty()) return {Handshake::Invalid};
    unsigned value = 0;
    for (char c : rest) {
        if (c < '0' || c > '9') return {Handshake::Invalid};
        value = value * 10 + static_cast<unsigned>(c - '0');
        // Checked after each digit, so value cannot overflow. "PORT=65536" is Invalid, while
        // "PORT=0080" gives 80 and "PORT=0" gives a Valid port 0.
        if (value > 65535) return {Handshake::Invalid};
    }
    return {Handshake::Valid, static_cast<std::uint16_t>(value)};
}

}  // namespace app_lib
