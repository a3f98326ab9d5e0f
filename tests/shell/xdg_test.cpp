/*
 * Checks each XDG base-directory function against its variable and HOME. An absolute variable is
 * taken as it is, while an unset, empty or relative one falls back to HOME with the folder's own
 * suffix. When neither is absolute, the error names both variables.
 */
#include "trellis/xdg.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "log_support.hpp"

namespace {

using log_support::EnvOverride;

TEST(XdgFolders, FollowTheBaseDirectoryRules) {
    using Folder = trellis::Result<std::filesystem::path> (*)();
    struct Case {
        Folder folder;
        const char* variable;
        std::optional<std::string> value, home;
        std::string expected;  // the folder, or the error's text
    };
    const Case cases[] = {
        {trellis::xdg::cache_home, "XDG_CACHE_HOME", "/cache", "/home/ada", "/cache"},
        {trellis::xdg::cache_home, "XDG_CACHE_HOME", std::nullopt, "/home/ada", "/home/ada/.cache"},
        {trellis::xdg::cache_home, "XDG_CACHE_HOME", "", "/home/ada", "/home/ada/.cache"},
        {trellis::xdg::cache_home, "XDG_CACHE_HOME", "relative/cache", "/home/ada", "/home/ada/.cache"},
        {trellis::xdg::cache_home, "XDG_CACHE_HOME", "relative/cache", "relative/home",
         "the cache folder cannot be resolved: neither XDG_CACHE_HOME nor HOME is an absolute path"},
        {trellis::xdg::config_home, "XDG_CONFIG_HOME", "/config", "/home/ada", "/config"},
        {trellis::xdg::config_home, "XDG_CONFIG_HOME", std::nullopt, "/home/ada", "/home/ada/.config"},
        {trellis::xdg::config_home, "XDG_CONFIG_HOME", std::nullopt, std::nullopt,
         "the configuration folder cannot be resolved: neither XDG_CONFIG_HOME nor HOME is an absolute path"},
        {trellis::xdg::data_home, "XDG_DATA_HOME", std::nullopt, "/home/ada", "/home/ada/.local/share"},
        {trellis::xdg::data_home, "XDG_DATA_HOME", "", std::nullopt,
         "the local application-data folder cannot be resolved: neither XDG_DATA_HOME nor HOME is an absolute path"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.variable) + "=" + c.value.value_or("(unset)") + " HOME=" + c.home.value_or("(unset)"));
        // Sets both variables as the case gives them, std::nullopt standing for unset, before
        // calling the function.
        EnvOverride variable(c.variable, c.value), home("HOME", c.home);
        auto folder = c.folder();
        // One string covers both outcomes: the path text on success, the error message otherwise.
        EXPECT_EQ(folder ? folder->string() : folder.error().message, c.expected);
    }
}

}  // namespace
