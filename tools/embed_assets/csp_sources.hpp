#pragma once
// What a page's security policy lists for the assets: hashes of script files and of a page's
// inline scripts and styles.

#include <string>
#include <string_view>
#include <vector>

#include "trellis/assets.hpp"

namespace embed_assets {

// "'sha256-" + Base64 (with padding) of the SHA-256 of `content` + "'".
std::string sha256_source(std::string_view content);

struct InlineBlock {
    trellis::CspHash::Kind kind;
    std::string_view content;  // the text between the start and end tags
};

// The inline scripts (a script element without a src attribute) and style elements of a page.
std::vector<InlineBlock> inline_blocks(std::string_view html);

}  // namespace embed_assets
