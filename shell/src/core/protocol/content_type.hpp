#pragma once

#include <string_view>

namespace trellis::protocol {

// The content type of an asset: ".svg" by name; then what the bytes show (magic numbers of
// binary formats, the WebAssembly one among them); otherwise the extension of the key.
std::string_view content_type(std::string_view key, std::string_view bytes);

}  // namespace trellis::protocol
