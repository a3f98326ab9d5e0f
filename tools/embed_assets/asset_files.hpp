#pragma once
// The files of an asset folder, keyed as the table keys them.

#include <filesystem>
#include <string>
#include <vector>

#include "trellis/result.hpp"

namespace embed_assets {

struct SourceFile {
    std::string key;    // "/" + the path relative to the folder, "/" between segments
    std::string bytes;
};

// Every regular file under `folder`, in ascending order of key.
trellis::Result<std::vector<SourceFile>> read_asset_folder(const std::filesystem::path& folder);

}  // namespace embed_assets
