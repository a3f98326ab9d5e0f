#pragma once
// A native file chooser that a back-end shows for a page's window.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "trellis/result.hpp"

namespace trellis {

struct FileFilter {
    std::string name;
    std::vector<std::string> extensions;  // without the dot; "*" for any file
    friend bool operator==(const FileFilter&, const FileFilter&) = default;
};

struct FileChooserOptions {
    enum class Pick { File, Folder } pick = Pick::File;
    enum class Count { One, Many } count = Count::One;
    std::string title;         // empty: the platform's own
    std::string default_path;  // a folder to start in, or a file to start on; empty: the platform's choice
    std::vector<FileFilter> filters;
    friend bool operator==(const FileChooserOptions&, const FileChooserOptions&) = default;
};

// The chosen paths, or none when the person cancelled or closed the chooser.
using FileChoice = std::optional<std::vector<std::string>>;
using FileChoiceHandler = std::function<void(Result<FileChoice>)>;

}  // namespace trellis
