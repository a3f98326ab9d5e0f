// trellis-embed-assets [--quality N] <folder> <namespace::function> <output stem>
//
// Turns every file under <folder> into a constant asset table: <output stem>.cpp defines
// `trellis::AssetSet <namespace::function>()`, <output stem>.hpp declares it. Each file is one
// Brotli stream; keys are placed with a perfect hash; the policy hashes cover every ".js" file
// and every page's inline scripts and styles. Files are rewritten only when their text changes.

#include <brotli/encode.h>
#include <sodium.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "asset_files.hpp"
#include "csp_sources.hpp"
#include "perfect_hash.hpp"
#include "table_writer.hpp"

namespace embed_assets {
namespace {

// Command-line settings; quality is the Brotli level and defaults to the highest.
struct Options {
    int quality = BROTLI_MAX_QUALITY;
    std::filesystem::path folder;
    std::string function;
    std::filesystem::path stem;
};

trellis::Result<Options> parse_options(int argc, char** argv) {
    Options options;
    std::vector<std::string_view> positional;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        // A --quality with no value after it is kept as a positional argument, which makes the
        // count check below fail.
        if (arg == "--quality" && i + 1 < argc) {
            char* end = nullptr;
            long quality = std::strtol(argv[++i], &end, 10);
            // The whole argument must be a number within the encoder's quality range.
            if (*end != '\0' || quality < BROTLI_MIN_QUALITY || quality > BROTLI_MAX_QUALITY)
                return trellis::Error{"--quality takes a number from 0 to 11"};
            options.quality = static_cast<int>(quality);
        } else {
            positional.push_back(arg);
        }
    }
    // The three positionals are taken in order: folder, function name, output stem.
    if (positional.size() != 3)
        return trellis::Error{"usage: trellis-embed-assets [--quality N] <folder> <namespace::function> <output stem>"};
    options.folder = positional[0];
    options.function = positional[1];
    options.stem = positional[2];
    return options;
}

trellis::Result<std::string> compress(std::string_view bytes, int quality) {
    // The buffer starts at the encoder's worst-case size so one call has room; it is then cut to
    // the size actually written.
    std::string out(BrotliEncoderMaxCompressedSize(bytes.size()), '\0');
    std::size_t size = out.size();
    if (!BrotliEncoderCompress(quality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                               reinterpret_cast<const std::uint8_t*>(bytes.data()), &size,
                               reinterpret_cast<std::uint8_t*>(out.data())))
        return trellis::Error{"Brotli compression failed"};
    out.resize(size);
    return out;
}

// Hashes only .js files; sorting by source and dropping equal neighbours leaves each distinct hash
// once, in ascending order of its text.
std::vector<HashSource> global_hashes(const std::vector<SourceFile>& files) {
    std::vector<HashSource> hashes;
    for (const auto& file : files)
        if (file.key.ends_with(".js")) hashes.push_back({trellis::CspHash::Kind::Script, sha256_source(file.bytes)});
    auto by_source = [](const HashSource& a, const HashSource& b) { return a.source < b.source; };
    std::sort(hashes.begin(), hashes.end(), by_source);
    // Files with the same content have the same hash; the policy lists it once.
    auto same = [](const HashSource& a, const HashSource& b) { return a.source == b.source; };
    hashes.erase(std::unique(hashes.begin(), hashes.end(), same), hashes.end());
    return hashes;
}

// Every .html file gets an entry, in key order, even with no inline blocks; its hashes follow the
// order in which inline_blocks found the blocks.
std::vector<PageEntry> page_hashes(const std::vector<SourceFile>& files) {
    std::vector<PageEntry> pages;
    for (const auto& file : files) {
        if (!file.key.ends_with(".html")) continue;
        PageEntry page{file.key, {}};
        // The blocks are views into file.bytes, which outlives this loop.
        for (const auto& block : inline_blocks(file.bytes)) page.hashes.push_back({block.kind, sha256_source(block.content)});
        pages.push_back(std::move(page));
    }
    return pages;
}

trellis::Result<Table> build_table(const Options& options, const std::vector<SourceFile>& files) {
    std::vector<std::string> keys;
    // keys follows the order of files, so each index in slot_keys refers back into files.
    for (const auto& file : files) keys.push_back(file.key);
    auto layout = layout_keys(keys);
    if (!layout) return layout.error();

    Table table{options.function, {}, layout->displacements, global_hashes(files), page_hashes(files)};
    // Slots are filled in slot order, so table slot i holds the file the layout placed at i,
    // compressed, with its uncompressed size kept beside it.
    for (std::size_t key : layout->slot_keys) {
        const auto& file = files[key];
        auto compressed = compress(file.bytes, options.quality);
        if (!compressed) return trellis::Error{compressed.error().message + ": " + file.key};
        table.slots.push_back({file.key, std::move(compressed.value()), file.bytes.size()});
    }
    return table;
}

trellis::Result<void> run(int argc, char** argv) {
    // libsodium is initialised before sha256_source runs in build_table.
    if (sodium_init() < 0) return trellis::Error{"libsodium cannot start"};
    auto options = parse_options(argc, argv);
    if (!options) return options.error();
    auto files = read_asset_folder(options->folder);
    if (!files) return files.error();
    auto table = build_table(*options, *files);
    if (!table) return table.error();

    // Both names come from appending to the stem: a stem of out/assets gives out/assets.hpp and
    // out/assets.cpp.
    std::filesystem::path header = options->stem, source = options->stem;
    header += ".hpp";
    source += ".cpp";
    std::error_code error;
    std::filesystem::create_directories(header.parent_path(), error);
    // The header is written first; the source is given only the header's file name, without
    // folders.
    if (auto written = write_if_changed(header, table_header(*table)); !written) return written;
    return write_if_changed(source, table_source(*table, header.filename().string()));
}

}  // namespace
}  // namespace embed_assets

int main(int argc, char** argv) {
    // A failure is printed once with the tool's name and turns into exit status 1.
    auto done = embed_assets::run(argc, argv);
    if (done) return 0;
    std::fprintf(stderr, "trellis-embed-assets: %s\n", done.error().message.c_str());
    return 1;
}
