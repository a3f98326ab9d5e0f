/*
 * Resolves the per-user configuration, data and cache folders by the XDG base-directory rules.
 * Each public function hands its variable, its HOME-relative fallback and a name used only in the
 * error text to one shared helper.
 */
#include "trellis/xdg.hpp"

#include <cstdlib>
#include <string>

namespace trellis::xdg {
namespace {

// Relative values are ignored, as the base-directory rules ask.
const char* absolute_env(const char* name) {
    const char* value = std::getenv(name);
    // An unset or empty variable, or one not starting with '/', counts as absent.
    return value && value[0] == '/' ? value : nullptr;
}

// $variable when it is an absolute path, else $HOME/fallback.
Result<std::filesystem::path> base_folder(const char* variable, const char* fallback, const char* folder_name) {
    if (const char* folder = absolute_env(variable)) return std::filesystem::path(folder);
    // For example, XDG_CACHE_HOME=cache with HOME=/home/u gives /home/u/.cache.
    if (const char* home = absolute_env("HOME")) return std::filesystem::path(home) / fallback;
    return Error{std::string("the ") + folder_name + " cannot be resolved: neither " + variable +
                 " nor HOME is an absolute path"};
}

}  // namespace

Result<std::filesystem::path> config_home() {
    return base_folder("XDG_CONFIG_HOME", ".config", "configuration folder");
}

Result<std::filesystem::path> data_home() {
    return base_folder("XDG_DATA_HOME", ".local/share", "local application-data folder");
}

Result<std::filesystem::path> cache_home() {
    return base_folder("XDG_CACHE_HOME", ".cache", "cache folder");
}

}  // namespace trellis::xdg
