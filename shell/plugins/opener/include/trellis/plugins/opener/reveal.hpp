#pragma once
// Showing a file or folder selected in the desktop's file manager.

#include <functional>
#include <string>
#include <string_view>

#include "trellis/result.hpp"

namespace trellis::plugins::opener {

// The file URIs of an item and of its folder.
struct RevealTarget {
    std::string item_uri;
    std::string folder_uri;
};

// The item at `path`, which must be absolute and exist (a link counts, wherever it points); its
// folder is found with links and dot segments resolved. Safe from any thread.
Result<RevealTarget> item_to_reveal(std::string_view path);

// Asks the file manager (org.freedesktop.FileManager1.ShowItems on the session bus) to show the
// item selected in its folder; when that fails, opens the item's folder with the default handler
// for folders. `done` runs once, on the main thread, with the outcome. Main thread.
void reveal_item_in_dir(std::string_view path, std::function<void(Result<void>)> done);

}  // namespace trellis::plugins::opener
