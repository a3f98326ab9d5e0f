/*
 * Finds the running program on Linux through /proc: its path from the /proc/self/exe link, its
 * arguments from /proc/self/cmdline, and the resource folder as the folder holding that path.
 * Failures come back as Error values.
 */
#include "trellis/executable.hpp"

#include <fstream>
#include <iterator>
#include <system_error>

namespace trellis {

Result<std::filesystem::path> executable_path() {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return Error{"cannot find the running executable: " + error.message()};
    return path;
}

std::vector<std::string> program_arguments() {
    std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
    std::string raw((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
    std::vector<std::string> args;
    // Arguments are NUL-terminated, so "a\0bc\0" gives {"a", "bc"}; an unterminated last piece is
    // kept, and an unreadable file gives no arguments.
    for (std::size_t start = 0; start < raw.size();) {
        std::size_t end = raw.find('\0', start);
        if (end == std::string::npos) end = raw.size();
        args.emplace_back(raw.substr(start, end - start));
        start = end + 1;
    }
    return args;
}

Result<std::filesystem::path> resource_dir() {
    auto path = executable_path();
    if (!path) return path.error();
    auto folder = path->parent_path();
    if (folder.empty()) return Error{"the running executable " + path->string() + " has no folder"};
    return folder;
}

}  // namespace trellis
