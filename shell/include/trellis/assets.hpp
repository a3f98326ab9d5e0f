#pragma once
// The web assets compiled into the program: a constant table of Brotli-compressed files, found
// through a perfect hash made at build time (tools/embed_assets), and the hashes that a page's
// security policy lists. Everything is constant data: every function is safe from any thread.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace trellis {

struct Asset {
    std::string_view key;                      // "/" + the file's path in the asset folder
    std::span<const std::uint8_t> compressed;  // one Brotli stream
    std::size_t size = 0;                      // the file's size once decompressed
};

struct CspHash {
    enum class Kind { Script, Style };
    Kind kind = Kind::Script;
    std::string_view source;  // "'sha256-" + Base64 of the SHA-256 of the content + "'"
};

struct PageHashes {
    std::string_view page;            // the page's key
    std::span<const CspHash> hashes;  // its inline scripts and styles
};

// Places keys in the table. The asset compiler uses the same function, so it is defined here.
constexpr std::uint64_t asset_key_hash(std::string_view key, std::uint64_t seed) {
    std::uint64_t hash = 0xcbf29ce484222325ull ^ (seed * 0x9e3779b97f4a7c15ull);
    for (char c : key) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ull;
    }
    // Mixing the whole word lets every seed spread the same keys differently.
    hash ^= hash >> 33;
    hash *= 0xff51afd7ed558ccdull;
    hash ^= hash >> 33;
    hash *= 0xc4ceb9fe1a85ec53ull;
    hash ^= hash >> 33;
    return hash;
}

struct AssetSet {
    // Hash and displace: a key's first-level hash picks an entry of `displacements`; a negative
    // entry -(n + 1) names slot n directly, any other entry is the seed of the key's slot hash.
    std::span<const Asset> slots;
    std::span<const std::int64_t> displacements;
    std::span<const CspHash> global_hashes;  // every script file, ascending by source, each once
    std::span<const PageHashes> pages;       // every page, with its own hashes

    // Exact, case-sensitive lookup; allocates nothing.
    constexpr const Asset* find(std::string_view key) const {
        if (slots.empty() || displacements.empty()) return nullptr;
        std::int64_t displacement = displacements[asset_key_hash(key, 0) % displacements.size()];
        std::size_t slot = displacement < 0 ? static_cast<std::size_t>(-(displacement + 1))
                                            : asset_key_hash(key, static_cast<std::uint64_t>(displacement)) % slots.size();
        if (slot >= slots.size() || slots[slot].key != key) return nullptr;
        return &slots[slot];
    }

    // The hashes of the page's own inline scripts and styles; none for a key that is no page.
    constexpr std::span<const CspHash> hashes_of_page(std::string_view key) const {
        for (const auto& page : pages)
            if (page.page == key) return page.hashes;
        return {};
    }
};

}  // namespace trellis
