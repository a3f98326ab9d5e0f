#pragma once

#include <string_view>

namespace trellis::protocol {

// The content type of an asset: ".svg" by name; then what the bytes show (magic numbers of
// binary formats, the WebAssembly one among them); otherwise the key's extension, in any case:
// an unknown extension is "text/html", none at all "application/octet-stream".
std::string_view content_type(std::string_view key, std::string_view bytes);

}  // namespace trellis::protocol
