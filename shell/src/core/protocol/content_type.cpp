/*
 * Chooses a MIME type for an asset from its key and its decoded bytes. A ".svg" key wins first.
 * Next, sniff matches the bytes against a table of leading signatures. Last, the key's extension
 * is looked up case-insensitively in a fixed table, where an unlisted extension yields "text/html"
 * and a missing one "application/octet-stream".
 */
#include "content_type.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace trellis::protocol {
namespace {

// A format's first bytes, and for some a second mark further on.
struct Magic {
    std::string_view head;
    std::string_view type;
    // The offset of the second mark; it is only consulted when mark is non-empty.
    std::size_t mark_at = 0;
    std::string_view mark = {};
};

using namespace std::string_view_literals;

constexpr std::array magic_numbers = {
    Magic{"\0asm"sv, "application/wasm"},
    Magic{"\x89PNG\r\n\x1A\n"sv, "image/png"},
    Magic{"\xFF\xD8\xFF"sv, "image/jpeg"},
    Magic{"GIF87a"sv, "image/gif"},
    Magic{"GIF89a"sv, "image/gif"},
    Magic{"RIFF"sv, "image/webp", 8, "WEBP"sv},
    Magic{"wOFF"sv, "font/woff"},
    Magic{"wOF2"sv, "font/woff2"},
    Magic{"%PDF-"sv, "application/pdf"},
};

constexpr std::array<std::pair<std::string_view, std::string_view>, 15> extension_types = {{
    {"js", "text/javascript"},
    {"mjs", "text/javascript"},
    {"css", "text/css"},
    {"less", "text/css"},
    {"sass", "text/css"},
    {"styl", "text/css"},
    {"html", "text/html"},
    {"json", "application/json"},
    {"jsonld", "application/ld+json"},
    {"csv", "text/csv"},
    {"ico", "image/vnd.microsoft.icon"},
    {"mp4", "video/mp4"},
    {"rtf", "application/rtf"},
    {"txt", "text/plain"},
    {"bin", "application/octet-stream"},
}};

// The first entry whose head matches and, if it has a mark, whose mark sits at mark_at wins. Bytes
// too short to reach mark_at fail that entry, and an empty view means no match.
std::string_view sniff(std::string_view bytes) {
    for (const auto& magic : magic_numbers)
        if (bytes.starts_with(magic.head) &&
            (magic.mark.empty() || (bytes.size() > magic.mark_at && bytes.substr(magic.mark_at).starts_with(magic.mark))))
            return magic.type;
    return {};
}

// The text after the last "." of the last segment; a name that starts with its only "." has none.
std::string_view extension_of(std::string_view key) {
    // With no slash, rfind gives npos and npos + 1 wraps to 0, so the whole key is the name. For
    // example, "/a.b/c" yields name "c" and no extension, and "/x/.env" has its dot at 0 and so no
    // extension.
    std::string_view name = key.substr(key.rfind('/') + 1);
    auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {};
    return name.substr(dot + 1);
}

}  // namespace

std::string_view content_type(std::string_view key, std::string_view bytes) {
    if (key.ends_with(".svg")) return "image/svg+xml";
    if (auto sniffed = sniff(bytes); !sniffed.empty()) return sniffed;
    std::string_view extension = extension_of(key);
    if (extension.empty()) return "application/octet-stream";
    // Only the extension's characters are lowercased, since the table entries are already
    // lowercase. The two-range std::equal also demands equal length, so "JS" matches "js" but
    // "jsx" matches nothing.
    auto same = [](std::string_view a, std::string_view b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                          [](char x, char y) { return std::tolower(static_cast<unsigned char>(x)) == y; });
    };
    for (const auto& [known, type] : extension_types)
        if (same(extension, known)) return type;
    return "text/html";
}

}  // namespace trellis::protocol
