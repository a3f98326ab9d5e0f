/*
 * Computes policy sources for assets: a quoted sha256 source for any text, and the bodies of a
 * page's inline scripts and style elements. The bodies are found by a plain text scan, not an HTML
 * parse.
 */
#include "csp_sources.hpp"

#include <sodium.h>

#include <algorithm>
#include <cctype>
#include <regex>

namespace embed_assets {
namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

}  // namespace

std::string sha256_source(std::string_view content) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(content.data()), content.size());
    char base64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
    sodium_bin2base64(base64, sizeof base64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
    return "'sha256-" + std::string(base64) + "'";
}

std::vector<InlineBlock> inline_blocks(std::string_view html) {
    static const std::regex src_attribute(R"((^|\s)src\s*=)");
    // Matching runs on a lowercased copy of the same length, so every offset found in it also
    // indexes html.
    const std::string text = lower(html);
    std::vector<InlineBlock> blocks;
    for (auto [element, kind] : {std::pair{std::string("script"), trellis::CspHash::Kind::Script},
                                 std::pair{std::string("style"), trellis::CspHash::Kind::Style}}) {
        const std::string open = "<" + element, close = "</" + element;
        // All script elements are found before any style element, so blocks come out grouped by
        // kind.
        for (std::size_t at = text.find(open); at != std::string::npos; at = text.find(open, at + 1)) {
            std::size_t name_end = at + open.size();
            // The name must be followed by whitespace or '>', so <scripts or <stylesheet are
            // skipped.
            if (name_end < text.size() && !std::isspace(static_cast<unsigned char>(text[name_end])) &&
                text[name_end] != '>')
                continue;  // another element whose name starts the same
            std::size_t tag_end = text.find('>', name_end);
            // An unclosed tag or a missing end tag stops the search for this element.
            if (tag_end == std::string::npos) break;
            std::size_t content_end = text.find(close, tag_end + 1);
            if (content_end == std::string::npos) break;
            std::string attributes = text.substr(name_end, tag_end - name_end);
            // Requiring whitespace before src keeps attributes such as data-src from matching;
            // style elements are never skipped.
            if (kind == trellis::CspHash::Kind::Script && std::regex_search(attributes, src_attribute)) continue;
            // The content is a view into html, valid only while the caller's text lives.
            blocks.push_back({kind, html.substr(tag_end + 1, content_end - tag_end - 1)});
        }
    }
    return blocks;
}

}  // namespace embed_assets
