#pragma once
// Writes the generated C++ of an asset table: a source file with the constant data and the
// lookup function, and a header that declares the function.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "trellis/assets.hpp"
#include "trellis/result.hpp"

namespace embed_assets {

struct TableEntry {
    std::string key;
    std::string compressed;
    std::size_t size = 0;
};

struct HashSource {
    trellis::CspHash::Kind kind;
    std::string source;
};

struct PageEntry {
    std::string page;
    std::vector<HashSource> hashes;
};

struct Table {
    std::string function;                     // "namespace::name"
    std::vector<TableEntry> slots;            // in slot order
    std::vector<std::int64_t> displacements;
    std::vector<HashSource> global_hashes;
    std::vector<PageEntry> pages;
};

std::string table_source(const Table& table, const std::string& header_name);
std::string table_header(const Table& table);

// Replaces the file only when `text` differs from what it holds, so that its time stays put.
trellis::Result<void> write_if_changed(const std::filesystem::path& path, const std::string& text);

}  // namespace embed_assets
