// The asset table that the compiler makes: every file is found by its key and comes back
// whole; nothing else is found; the policy hashes are those of the files.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "asset_fixture.hpp"
#include "protocol/decompress.hpp"
#include "tools/embed_assets/perfect_hash.hpp"

namespace {

using ::testing::ElementsAre;
using namespace std::string_view_literals;
using trellis::AssetSet;
using trellis::CspHash;

struct FixtureFile {
    std::string key, bytes;
};

// Reads the fixture tree into key and content pairs, regular files only, keyed by "/" plus the
// path relative to the root with forward slashes, so docs/index.html becomes "/docs/index.html".
std::vector<FixtureFile> fixture_files() {
    std::vector<FixtureFile> files;
    const std::filesystem::path root = ASSET_FIXTURE_DIR;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        files.push_back({"/" + entry.path().lexically_relative(root).generic_string(),
                         std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>())});
    }
    return files;
}

TEST(AssetTable, HoldsEveryFileUnderItsKey) {
    const AssetSet assets = test_assets::fixture();
    const auto files = fixture_files();
    // One slot per fixture file, so the table holds nothing beyond them.
    ASSERT_EQ(assets.slots.size(), files.size());
    for (const auto& file : files) {
        const trellis::Asset* asset = assets.find(file.key);
        ASSERT_NE(asset, nullptr) << file.key;
        // size holds the length of the original file, and decompressing the stored asset must give
        // back its exact bytes.
        EXPECT_EQ(asset->size, file.bytes.size());
        auto bytes = trellis::protocol::decompress(*asset);
        ASSERT_TRUE(bytes) << bytes.error().message;
        EXPECT_EQ(*bytes, file.bytes) << file.key;
    }
}

TEST(AssetTable, FindsOnlyExactKeys) {
    const AssetSet assets = test_assets::fixture();
    // Near misses of a stored key: no leading slash, a shorter or longer name, a trailing or
    // doubled slash, other case, a folder name, and "/index.html" with a NUL byte after it, which
    // the sv literal keeps, making that view 12 bytes long.
    for (std::string_view key : {""sv, "/"sv, "index.html"sv, "/index.htm"sv, "/index.html/"sv, "/INDEX.HTML"sv,
                                 "//index.html"sv, "/assets"sv, "/assets/"sv, "/index.html\0"sv})
        EXPECT_EQ(assets.find(key), nullptr) << key;
    // A default-built set has no slots and finds nothing.
    EXPECT_EQ(AssetSet{}.find("/index.html"), nullptr);
}

TEST(AssetTable, ListsScriptHashesAscendingAndEachPagesInlineHashes) {
    const AssetSet assets = test_assets::fixture();
    std::vector<std::string_view> global;
    // Hashes shared by all pages are script hashes only, and the two expected values are in
    // ascending string order.
    for (const auto& hash : assets.global_hashes) {
        EXPECT_EQ(hash.kind, CspHash::Kind::Script);
        global.push_back(hash.source);
    }
    EXPECT_THAT(global, ElementsAre("'sha256-ogmL2SsQv4uBbSS3VWsc6MSah50TBIkGXvEFHBfgQvY='",
                                    "'sha256-p/eF8CgaqekKHs9AIi1Q/1pREp1vkqJ2Z9zU88UfCA0='"));

    std::vector<std::string_view> pages;
    for (const auto& page : assets.pages) pages.push_back(page.page);
    // Pages are listed in ascending path order; "/index.html" is listed yet has no inline hashes,
    // and a path that is no page at all gives the same empty answer.
    EXPECT_THAT(pages, ElementsAre("/docs/index.html", "/guide.html", "/index.html", "/nonce.html"));
    EXPECT_TRUE(assets.hashes_of_page("/index.html").empty());
    EXPECT_TRUE(assets.hashes_of_page("/favicon.svg").empty());
    auto nonce_page = assets.hashes_of_page("/nonce.html");
    // This page's hashes come in a fixed order: its script hash first, then its style hash.
    ASSERT_EQ(nonce_page.size(), 2u);
    EXPECT_EQ(nonce_page[0].kind, CspHash::Kind::Script);
    EXPECT_EQ(nonce_page[0].source, "'sha256-tnJBpyVfmdc0yBzZRDNDVdcmQrLEWNv1fGGeJJzQM9E='");
    EXPECT_EQ(nonce_page[1].kind, CspHash::Kind::Style);
    EXPECT_EQ(nonce_page[1].source, "'sha256-pckGv9YvNcB5xy+Y4fbqhyo+ib850wyiuWeNbZvLi00='");
}

// Thousands of similar keys, as a large build output has them: each lands in its own slot and
// is found; keys of the same shape that are not in the table are not.
TEST(AssetTable, PerfectHashPlacesManyKeys) {
    // Counts of one, two and three keys try the smallest tables; 5000 tries a large one.
    for (std::size_t count : {1u, 2u, 3u, 5000u}) {
        std::vector<std::string> keys;
        for (std::size_t i = 0; i < count; ++i) keys.push_back("/assets/chunk-" + std::to_string(i) + ".js");
        auto layout = embed_assets::layout_keys(keys);
        ASSERT_TRUE(layout) << layout.error().message;

        std::vector<trellis::Asset> slots;
        // slot_keys gives, for each slot, the index of the key placed there; each slot gets that
        // key with no data and size 0, so the table is built from the layout alone.
        for (std::size_t key : layout->slot_keys) slots.push_back({keys[key], {}, 0});
        const AssetSet assets{.slots = slots, .displacements = layout->displacements};
        for (const auto& key : keys) {
            const trellis::Asset* found = assets.find(key);
            ASSERT_NE(found, nullptr) << key;
            EXPECT_EQ(found->key, key);
        }
        // The next 1000 numbers, of the same shape but never inserted, must each be refused.
        for (std::size_t i = count; i < count + 1000; ++i)
            EXPECT_EQ(assets.find("/assets/chunk-" + std::to_string(i) + ".js"), nullptr);
    }
}

}  // namespace
