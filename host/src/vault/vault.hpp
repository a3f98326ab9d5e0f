#pragma once
// Named secrets kept in one credential-store item, loaded on first use.

#include "trellis/guarded.hpp"

namespace app_lib::vault {

// The credential-store access: load and store of the one item.
struct VaultBackend {};

enum class VaultCache { NotLoaded };

struct Vault {
    VaultBackend backend;
    trellis::Guarded<VaultCache> cache{VaultCache::NotLoaded};
};

}  // namespace app_lib::vault
