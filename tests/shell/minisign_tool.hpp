#pragma once
// Keys and signatures made by the minisign tool (MINISIGN_TOOL) in a private folder, never the
// project's key, and the text and base64 helpers their tests need.

#include <gtest/gtest.h>
#include <sodium.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace minisign_tool {

inline std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_text(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string base64(const std::string& bytes) {
    std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);
    return out;
}

inline std::string unbase64(const std::string& text) {
    std::string out(text.size(), '\0');
    std::size_t length = 0;
    sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                      &length, nullptr, sodium_base64_VARIANT_ORIGINAL);
    out.resize(length);
    return out;
}

// Runs the tool with these arguments (quoted as a shell reads them); a failure fails the test.
inline void minisign(const std::string& arguments) {
    const std::string command = std::string(MINISIGN_TOOL) + " " + arguments + " >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// A key pair without a password: <folder>/<name>.pub and <name>.key.
inline void make_key(const std::filesystem::path& folder, const std::string& name) {
    minisign("-G -W -p " + (folder / (name + ".pub")).string() + " -s " + (folder / (name + ".key")).string());
}

enum class Form {
    Prehashed,  // the tool's default: the file's BLAKE2b-512 hash is signed
    Legacy,     // -l: the file's bytes are signed
};

// Signs `file` with the key `name` into `signature`, with that trusted comment.
inline void sign(const std::filesystem::path& folder, const std::string& name, const std::filesystem::path& file,
                 const std::filesystem::path& signature, const std::string& trusted_comment,
                 Form form = Form::Prehashed) {
    minisign(std::string("-S") + (form == Form::Legacy ? " -l" : "") + " -s " + (folder / (name + ".key")).string() +
             " -m " + file.string() + " -x " + signature.string() + " -t '" + trusted_comment + "'");
}

}  // namespace minisign_tool
