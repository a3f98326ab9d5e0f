/*
 * Places n keys into n slots with no collisions in two passes. Keys are first grouped into buckets
 * by their seed-0 hash. Buckets with two or more keys then search for a seed that sends all their
 * keys to free, distinct slots, and lone keys fill the remaining slots in order. Each bucket's
 * displacement records how it was placed.
 */
#include "perfect_hash.hpp"

#include <algorithm>
#include <numeric>

#include "trellis/assets.hpp"

namespace embed_assets {
namespace {

// Caps the seed search so a bucket that never fits ends with an error instead of looping on.
constexpr std::int64_t max_seed = 1 << 24;

}  // namespace

trellis::Result<HashLayout> layout_keys(const std::vector<std::string>& keys) {
    const std::size_t n = keys.size();
    // Buckets that receive no key keep displacement 0.
    HashLayout layout{std::vector<std::size_t>(n), std::vector<std::int64_t>(n, 0)};
    if (n == 0) return layout;

    std::vector<std::vector<std::size_t>> buckets(n);
    for (std::size_t k = 0; k < n; ++k) buckets[trellis::asset_key_hash(keys[k], 0) % n].push_back(k);
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), 0);
    // A stable sort by size, largest first, keeps ties in bucket-index order, so the layout is the
    // same on every run.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return buckets[a].size() > buckets[b].size(); });

    // Crowded buckets first: each gets the first seed that sends all its keys to free slots.
    std::vector<bool> taken(n, false);
    std::vector<std::size_t> slots;
    for (std::size_t bucket : order) {
        // Order is by size, so the first bucket below two keys ends this pass.
        if (buckets[bucket].size() < 2) break;
        std::int64_t seed = 1;
        for (;; ++seed) {
            if (seed == max_seed) return trellis::Error{"no perfect hash found for " + keys[buckets[bucket][0]]};
            slots.clear();
            for (std::size_t k : buckets[bucket]) {
                std::size_t slot = trellis::asset_key_hash(keys[k], static_cast<std::uint64_t>(seed)) % n;
                // A slot already taken, or already chosen by an earlier key of this bucket,
                // rejects the seed.
                if (taken[slot] || std::find(slots.begin(), slots.end(), slot) != slots.end()) break;
                slots.push_back(slot);
            }
            if (slots.size() == buckets[bucket].size()) break;
        }
        // A positive displacement is the seed found; seed 0 is left to bucketing.
        layout.displacements[bucket] = seed;
        for (std::size_t i = 0; i < slots.size(); ++i) {
            taken[slots[i]] = true;
            layout.slot_keys[slots[i]] = buckets[bucket][i];
        }
    }
    // Single keys take the free slots directly.
    std::size_t free_slot = 0;
    // The multi-key pass took one slot per key, so the free slots left equal the number of
    // single-key buckets and free_slot never runs past n.
    for (std::size_t bucket : order) {
        if (buckets[bucket].size() != 1) continue;
        while (taken[free_slot]) ++free_slot;
        taken[free_slot] = true;
        layout.slot_keys[free_slot] = buckets[bucket][0];
        // A negative displacement stores the slot directly: slot 0 gives -1, slot 3 gives -4.
        layout.displacements[bucket] = -static_cast<std::int64_t>(free_slot) - 1;
    }
    return layout;
}

}  // namespace embed_assets
