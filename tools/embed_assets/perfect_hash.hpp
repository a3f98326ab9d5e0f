#pragma once
// Places keys for the lookup of trellis::AssetSet::find (hash and displace).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "trellis/result.hpp"

namespace embed_assets {

struct HashLayout {
    std::vector<std::size_t> slot_keys;       // for each slot, the index of the key it holds
    std::vector<std::int64_t> displacements;  // one per first-level bucket
};

// Distinct keys only.
trellis::Result<HashLayout> layout_keys(const std::vector<std::string>& keys);

}  // namespace embed_assets
