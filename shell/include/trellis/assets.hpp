#pragma once
// The web assets compiled into the program.

namespace trellis {

struct AssetSet {};

}  // namespace trellis
