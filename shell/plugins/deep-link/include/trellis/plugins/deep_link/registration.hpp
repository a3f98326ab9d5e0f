#pragma once
// Registering URL schemes for the current user the XDG way: a desktop entry whose Exec line runs
// the program with the link as its one argument, made the default handler of each scheme in the
// user's mimeapps.list. The text functions are pure; `register_schemes` writes the files.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "trellis/result.hpp"

namespace trellis::plugins::deep_link {

// The media type under which a scheme's handler is registered.
std::string scheme_media_type(std::string_view scheme);

// One argument of an Exec line: quoted only when it holds a reserved character (so that the
// simplest readers of the line still find the program), with "%" written as "%%".
std::string exec_argument(std::string_view argument);

struct DesktopEntry {
    std::string name;
    std::filesystem::path program;
    std::vector<std::string> schemes;
};
std::string desktop_entry_text(const DesktopEntry& entry);

// `list` (the text of a mimeapps.list, possibly empty) with `desktop_id` as the default handler of
// `media_type` in its [Default Applications] group; every other line is kept as it is.
std::string with_default_handler(std::string_view list, std::string_view media_type, std::string_view desktop_id);

struct Registration {
    std::string desktop_id;               // the desktop entry's file name
    DesktopEntry entry;
    std::filesystem::path applications;   // where the entry goes: $XDG_DATA_HOME/applications
    std::filesystem::path mimeapps_list;  // $XDG_CONFIG_HOME/mimeapps.list
};

// Writes the desktop entry, makes it the default for each scheme and refreshes the desktop
// database when its tool is installed. Each file is replaced whole, never left half-written.
Result<void> register_schemes(const Registration& registration);

}  // namespace trellis::plugins::deep_link
