#include "trellis/xdg.hpp"

#include <cstdlib>

namespace trellis::xdg {
namespace {

// Relative values are ignored, as the base-directory rules ask.
const char* absolute_env(const char* name) {
    const char* value = std::getenv(name);
    return value && value[0] == '/' ? value : nullptr;
}

}  // namespace

Result<std::filesystem::path> config_home() {
    if (const char* config = absolute_env("XDG_CONFIG_HOME")) return std::filesystem::path(config);
    if (const char* home = absolute_env("HOME")) return std::filesystem::path(home) / ".config";
    return Error{"the configuration folder cannot be resolved: neither XDG_CONFIG_HOME nor HOME is an absolute "
                 "path"};
}

Result<std::filesystem::path> data_home() {
    if (const char* data = absolute_env("XDG_DATA_HOME")) return std::filesystem::path(data);
    if (const char* home = absolute_env("HOME")) return std::filesystem::path(home) / ".local" / "share";
    return Error{"the local application-data folder cannot be resolved: neither XDG_DATA_HOME nor HOME is an "
                 "absolute path"};
}

}  // namespace trellis::xdg
