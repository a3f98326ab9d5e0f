#pragma once
// Bytes from the system's cryptographically secure random source. Safe from any thread.

#include <span>

#include "trellis/result.hpp"

namespace trellis {

Result<void> random_bytes(std::span<unsigned char> bytes);

}  // namespace trellis
