// Any request URL resolves to an entry of the table (which holds "/index.html") and never to
// anything else; the keys it tries on the way are well-formed; the entry decodes.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_assets.hpp"
#include "protocol/content_type.hpp"
#include "protocol/decompress.hpp"
#include "protocol/request_path.hpp"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

// A key as resolution may try it: rooted, with no backslash, and, unless it is the root itself,
// with no empty segment and no trailing slash.
bool well_formed(const std::string& key) {
    return key.starts_with('/') && key.find('\\') == std::string::npos &&
           (key == "/" || (key.find("//") == std::string::npos && !key.ends_with('/')));
}

void check(const trellis::AssetSet& assets, const std::string& url) {
    auto resolution = trellis::protocol::resolve_request(assets, url);
    const trellis::Asset* asset = resolution.asset;
    require(asset != nullptr);
    // The entry must lie among the table's own slots, and looking up its key must give that same
    // slot.
    require(asset >= assets.slots.data() && asset < assets.slots.data() + assets.slots.size());
    require(assets.find(asset->key) == asset);
    // At most four keys are tried and missed, each well-formed and truly absent.
    require(resolution.missed.size() <= 4);
    for (const auto& key : resolution.missed) require(well_formed(key) && assets.find(key) == nullptr);

    // Decompressing must give exactly the recorded size, and the key and bytes must yield some
    // content type.
    auto bytes = trellis::protocol::decompress(*asset);
    require(bytes.ok() && bytes->size() == asset->size);
    require(!trellis::protocol::content_type(asset->key, *bytes).empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const trellis::AssetSet assets = fuzz_assets::table();
    const std::string input(reinterpret_cast<const char*>(data), size);
    check(assets, input);
    check(assets, "trellis://localhost/" + input);
    require(trellis::protocol::resolve_request(trellis::AssetSet{}, input).asset == nullptr);
    return 0;
}
