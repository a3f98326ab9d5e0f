#pragma once
// The updater's folders: each download gets a new folder under $TMPDIR ("trellis-update-XXXXXX")
// that only its owner can enter, removed with everything in it unless released. The process keeps
// the list of the folders it holds, so that all of them, downloads under way included, go when it
// ends. Every function here is safe from any thread.

#include <filesystem>
#include <utility>

#include "trellis/result.hpp"

namespace trellis::plugins::updater {

class PrivateFolder {
public:
    // Fails once remove_private_folders has run.
    static Result<PrivateFolder> create();
    PrivateFolder(PrivateFolder&& other) noexcept : path_(std::exchange(other.path_, {})) {}
    PrivateFolder& operator=(PrivateFolder&&) = delete;
    ~PrivateFolder();

    const std::filesystem::path& path() const { return path_; }
    // Keeps the folder on disk, and off the list, for a program that runs from it after this
    // process.
    void release();

private:
    explicit PrivateFolder(std::filesystem::path path) : path_(std::move(path)) {}
    std::filesystem::path path_;
};

// Removes every folder on the list, and refuses new ones from now on: for the end of the process.
// A download under way then fails at its next write or check.
void remove_private_folders();

}  // namespace trellis::plugins::updater
