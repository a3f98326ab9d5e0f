/*
 * Makes private temporary folders for downloads and records each live one in a process-wide set
 * under a mutex. A PrivateFolder deletes its folder when destroyed, unless release() handed it
 * over, which only forgets it. remove_private_folders deletes whatever remains and marks the set
 * closed, so create refuses from then on.
 */
#include "trellis/plugins/updater/private_folder.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

namespace trellis::plugins::updater {
namespace {

struct Folders {
    std::mutex mutex;
    std::set<std::filesystem::path> held;
    bool closed = false;
};

// Never destroyed: a download may still end on a worker while the process exits.
Folders& folders() {
    static auto* list = new Folders;
    return *list;
}

void remove_folder(const std::filesystem::path& path) {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

}  // namespace

Result<PrivateFolder> PrivateFolder::create() {
    std::error_code error;
    std::filesystem::path base = std::filesystem::temp_directory_path(error);
    if (error) return Error{"no folder for temporary files: " + error.message()};
    // mkdtemp replaces the XXXXXX in place and creates the folder readable by its owner only.
    std::string name = (base / "trellis-update-XXXXXX").string();
    Folders& list = folders();
    std::lock_guard lock(list.mutex);
    // Tested under the same lock as the insertion, so no folder appears after
    // remove_private_folders has taken the set.
    if (list.closed) return Error{"the updater has stopped: the host is ending"};
    if (!::mkdtemp(name.data())) return Error{"the download folder could not be made: " + std::string(std::strerror(errno))};
    list.held.insert(name);
    return PrivateFolder(name);
}

PrivateFolder::~PrivateFolder() {
    // An empty path means a moved-from or released folder.
    if (path_.empty()) return;
    {
        Folders& list = folders();
        std::lock_guard lock(list.mutex);
        list.held.erase(path_);
    }
    remove_folder(path_);
}

void PrivateFolder::release() {
    Folders& list = folders();
    std::lock_guard lock(list.mutex);
    list.held.erase(path_);
    path_.clear();
}

void remove_private_folders() {
    std::set<std::filesystem::path> held;
    {
        Folders& list = folders();
        std::lock_guard lock(list.mutex);
        list.closed = true;
        held.swap(list.held);
    }
    // Folders are deleted after the lock is dropped, so slow removal blocks no other thread.
    for (const auto& path : held) remove_folder(path);
}

}  // namespace trellis::plugins::updater
