/*
 * Converts between UTF-8 text and UTF-16 code units. next_character decodes one UTF-8 sequence and
 * advances the index past it. On invalid input it advances by a single byte and yields U+FFFD.
 * utf16_length and to_utf16 both walk the text with it, so the count always equals the length of
 * the conversion. from_utf16 goes the other way, joining surrogate pairs and encoding through
 * append_utf8; it fails on a lone surrogate instead of replacing it.
 */
#include "vault/utf16.hpp"

#include <cstdint>

namespace app_lib::vault {
namespace {

constexpr char32_t replacement = 0xFFFD;

// Reads one character at `at` and moves past it.
char32_t next_character(std::string_view text, std::size_t& at) {
    auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const std::uint8_t lead = byte(at);
    std::size_t length;
    char32_t value;
    char32_t minimum;
    if (lead < 0x80) {
        ++at;
        return lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, value = lead & 0x1F, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, value = lead & 0x0F, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, value = lead & 0x07, minimum = 0x10000;
    } else {
        ++at;
        return replacement;
    }
    // For a sequence cut off by the end, only the lead is consumed, so each remaining byte is read
    // again as its own start.
    if (at + length > text.size()) {
        ++at;
        return replacement;
    }
    for (std::size_t i = 1; i < length; ++i) {
        // On a byte that is not 10xxxxxx, only the lead is skipped, so that byte begins the next
        // read.
        if ((byte(at + i) & 0xC0) != 0x80) {
            ++at;
            return replacement;
        }
        value = (value << 6) | (byte(at + i) & 0x3F);
    }
    // Rejects overlong forms (E0 80 80 decodes to 0, under 0x800), values past U+10FFFF and
    // encoded surrogates.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        ++at;
        return replacement;
    }
    at += length;
    return value;
}

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

bool is_high(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

std::size_t utf16_length(std::string_view text) {
    std::size_t units = 0;
    for (std::size_t at = 0; at < text.size();) units += next_character(text, at) >= 0x10000 ? 2 : 1;
    return units;
}

std::u16string to_utf16(std::string_view text) {
    std::u16string units;
    units.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        char32_t c = next_character(text, at);
        if (c >= 0x10000) {
            // Example: U+1F600 less 0x10000 is 0xF600, giving units 0xD800+0x3D = 0xD83D and
            // 0xDC00+0x200 = 0xDE00.
            c -= 0x10000;
            units += static_cast<char16_t>(0xD800 + (c >> 10));
            units += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            units += static_cast<char16_t>(c);
        }
    }
    return units;
}

std::optional<std::string> from_utf16(std::u16string_view units) {
    std::string text;
    // Room for the longest decoding up front: a grown buffer would leave a copy behind.
    text.reserve(units.size() * 3);
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t unit = units[i];
        // A high surrogate counts as paired only when a low surrogate follows it directly.
        if (is_high(unit) && i + 1 < units.size() && is_low(units[i + 1])) {
            append_utf8(text, 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(units[i + 1]) - 0xDC00));
            ++i;
        } else if (is_high(unit) || is_low(unit)) {
            return std::nullopt;
        } else {
            append_utf8(text, unit);
        }
    }
    return text;
}

}  // namespace app_lib::vault
