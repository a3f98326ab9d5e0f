#include "trellis/executable.hpp"

#include <system_error>

namespace trellis {

Result<std::filesystem::path> executable_path() {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return Error{"cannot find the running executable: " + error.message()};
    return path;
}

Result<std::filesystem::path> resource_dir() {
    auto path = executable_path();
    if (!path) return path.error();
    auto folder = path->parent_path();
    if (folder.empty()) return Error{"the running executable " + path->string() + " has no folder"};
    return folder;
}

}  // namespace trellis
