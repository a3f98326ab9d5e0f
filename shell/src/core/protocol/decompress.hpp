#pragma once

#include <string>

#include "trellis/assets.hpp"
#include "trellis/result.hpp"

namespace trellis::protocol {

// Decompresses the asset into a new buffer, in one pass through fixed 4096-byte buffers. Safe
// from any thread.
Result<std::string> decompress(const Asset& asset);

}  // namespace trellis::protocol
