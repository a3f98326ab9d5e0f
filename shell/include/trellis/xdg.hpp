#pragma once
// The user's folders after the XDG base-directory rules.

#include <filesystem>

#include "trellis/result.hpp"

namespace trellis::xdg {

// The user's local application-data folder: $XDG_DATA_HOME when it is an absolute path, else
// $HOME/.local/share. Reads the environment, so call it before other threads change it.
Result<std::filesystem::path> data_home();
// The user's configuration folder: $XDG_CONFIG_HOME when it is an absolute path, else $HOME/.config.
Result<std::filesystem::path> config_home();
// The user's cache folder: $XDG_CACHE_HOME when it is an absolute path, else $HOME/.cache.
Result<std::filesystem::path> cache_home();

}  // namespace trellis::xdg
