/*
 * Reads the process's own command line and executable path from /proc on Linux. A failed path read
 * becomes an Error, while an unreadable command line yields an empty list.
 */
#include "trellis/self.hpp"

#include <fstream>
#include <iterator>
#include <system_error>

namespace trellis::self {

std::vector<std::string> arguments() {
    std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
    std::string raw((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
    std::vector<std::string> args;
    // Empty arguments between NULs are kept, but no empty piece follows the final NUL, because the
    // loop stops at raw.size().
    for (std::size_t start = 0; start < raw.size();) {
        std::size_t end = raw.find('\0', start);
        if (end == std::string::npos) end = raw.size();
        args.emplace_back(raw.substr(start, end - start));
        start = end + 1;
    }
    return args;
}

Result<std::filesystem::path> executable() {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return Error{"the program's own path cannot be read: " + error.message()};
    return path;
}

}  // namespace trellis::self
