/*
 * Reads every regular file under an asset folder into memory, keyed by its slash-separated path
 * from the folder, and returns them sorted by key. A read or listing failure stops the scan with
 * an error.
 */
#include "asset_files.hpp"

#include <algorithm>
#include <fstream>
#include <system_error>

namespace embed_assets {
namespace {

trellis::Result<std::string> read_file(const std::filesystem::path& path) {
    // Opening at the end makes tellg the file's size; a file that fails to open gives -1.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : -1;
    if (size < 0) return trellis::Error{"cannot read " + path.string()};
    std::string bytes(static_cast<std::size_t>(size), '\0');
    in.seekg(0);
    if (!in.read(bytes.data(), size)) return trellis::Error{"cannot read " + path.string()};
    return bytes;
}

}  // namespace

trellis::Result<std::vector<SourceFile>> read_asset_folder(const std::filesystem::path& folder) {
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error))
        return trellis::Error{"the asset folder " + folder.string() + " does not exist"};
    std::vector<SourceFile> files;
    std::filesystem::recursive_directory_iterator it(folder, error), end;
    // A listing error ends the loop and is reported after it.
    for (; !error && it != end; it.increment(error)) {
        if (!it->is_regular_file(error)) continue;
        auto bytes = read_file(it->path());
        if (!bytes) return bytes.error();
        // For example folder/css/app.css becomes /css/app.css.
        files.push_back({"/" + it->path().lexically_relative(folder).generic_string(), std::move(bytes.value())});
    }
    if (error) return trellis::Error{"cannot list " + folder.string() + ": " + error.message()};
    // Directory iteration order is unspecified, so sorting makes the output the same on every run.
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.key < b.key; });
    return files;
}

}  // namespace embed_assets
