/*
 * Turns "%XX" escapes into raw bytes, then repairs the bytes into UTF-8, keeping valid runs as
 * they are and putting U+FFFD in place of each maximal invalid part. `valid_utf8` can also be used
 * on its own.
 */
#include "percent_decode.hpp"

#include <cstdint>

namespace trellis {
namespace {

// The UTF-8 encoding of U+FFFD.
constexpr std::string_view replacement = "\xEF\xBF\xBD";

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string unescape(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        int high = 0, low = 0;
        // Both digits must be present and hex: "%41" gives "A", while a trailing "%4" or "%zz"
        // stays as literal text.
        if (text[i] == '%' && i + 2 < text.size() && (high = hex_value(text[i + 1])) >= 0 &&
            (low = hex_value(text[i + 2])) >= 0) {
            bytes += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            bytes += text[i];
        }
    }
    return bytes;
}

// The length of the valid UTF-8 sequence at `at`, or of its maximal invalid prefix as a
// negative number (at least 1 byte).
int sequence_length(std::string_view bytes, std::size_t at) {
    auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
    const std::uint8_t lead = byte(at);
    if (lead < 0x80) return 1;
    int length = 0;
    // The narrowed second-byte ranges reject overlong forms (E0, F0), surrogates (ED) and code
    // points above U+10FFFF (F4). C0, C1 and F5 to FF never start a sequence.
    std::uint8_t low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) length = 2;
    else if (lead == 0xE0) length = 3, low = 0xA0;
    else if (lead >= 0xE1 && lead <= 0xEC) length = 3;
    else if (lead == 0xED) length = 3, high = 0x9F;
    else if (lead >= 0xEE && lead <= 0xEF) length = 3;
    else if (lead == 0xF0) length = 4, low = 0x90;
    else if (lead >= 0xF1 && lead <= 0xF3) length = 4;
    else if (lead == 0xF4) length = 4, high = 0x8F;
    else return -1;
    for (int i = 1; i < length; ++i) {
        // A sequence cut short by the end counts only the bytes present: a trailing "E2 82" gives
        // -2, so one replacement covers both bytes.
        if (at + i >= bytes.size()) return -i;
        const std::uint8_t next = byte(at + i);
        // A bad continuation ends the invalid part before that byte: "E2 41" gives -1, so only E2
        // is replaced and 41 is read again as "A".
        if (i == 1 ? (next < low || next > high) : (next < 0x80 || next > 0xBF)) return -i;
    }
    return length;
}

}  // namespace

std::string percent_decode(std::string_view text) { return valid_utf8(unescape(text)); }

// Valid runs are copied whole: most text has no invalid part at all.
std::string valid_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t run = 0;
    for (std::size_t at = 0; at < bytes.size();) {
        int length = sequence_length(bytes, at);
        if (length > 0) {
            at += static_cast<std::size_t>(length);
            continue;
        }
        // The valid run before the invalid part is copied in one piece, then the replacement
        // follows.
        out.append(bytes, run, at - run);
        out += replacement;
        at += static_cast<std::size_t>(-length);
        run = at;
    }
    // Copies whatever valid tail follows the last invalid part, or the whole input if there was
    // none.
    out.append(bytes, run);
    return out;
}

}  // namespace trellis
