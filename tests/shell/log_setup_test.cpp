/*
 * Tests setting up the log. log_folder builds the folder path from XDG_DATA_HOME or HOME, and
 * install_logger refuses when a file stands where a folder must be. Once installed, the
 * process-wide facade filters by level and writes the same text to standard output and to the
 * file.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <nlohmann/json.hpp>

#include "log_support.hpp"
#include "trellis/log.hpp"
#include "trellis/plugins/log.hpp"

namespace {

using log_support::EnvOverride;
using log_support::read_file;
using log_support::TempDir;
using log_support::write_file;
namespace facade = trellis::log;
using trellis::plugins::log::install_logger;
using trellis::plugins::log::LevelFilter;
using trellis::plugins::log::log_folder;

TEST(LogSetUp, ResolvesTheFolderInTheLocalDataFolder) {
    struct Case {
        std::optional<std::string> data_home, home;
        std::optional<std::string> folder;  // none: set-up fails
    };
    // XDG_DATA_HOME is used only when it is set, non-empty and absolute; otherwise
    // HOME/.local/share is used, and set-up fails when HOME is also unset or relative.
    const Case cases[] = {
        {"/data", "/home/ada", "/data/dev.mondrevix.desktop/logs"},
        {std::nullopt, "/home/ada", "/home/ada/.local/share/dev.mondrevix.desktop/logs"},
        {"", "/home/ada", "/home/ada/.local/share/dev.mondrevix.desktop/logs"},
        {"relative/data", "/home/ada", "/home/ada/.local/share/dev.mondrevix.desktop/logs"},
        {std::nullopt, std::nullopt, std::nullopt},
        {"relative/data", "relative/home", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data_home.value_or("(unset)") + " " + c.home.value_or("(unset)"));
        EnvOverride data_home("XDG_DATA_HOME", c.data_home), home("HOME", c.home);
        auto folder = log_folder("dev.mondrevix.desktop");
        if (c.folder) {
            ASSERT_TRUE(folder) << folder.error().message;
            EXPECT_EQ(folder->string(), *c.folder);
        } else {
            EXPECT_FALSE(folder);
        }
    }
}

TEST(LogSetUp, FailsWhenAFileStandsInTheWay) {
    // Each is a file made where a folder should be.
    for (const char* file : {"dev.mondrevix.desktop/logs", "dev.mondrevix.desktop"}) {
        SCOPED_TRACE(file);
        TempDir dir;
        const auto folder = dir.path() / "dev.mondrevix.desktop" / "logs";
        // For "dev.mondrevix.desktop/logs" this makes the app folder, so only logs is a file; for
        // "dev.mondrevix.desktop" the app folder itself is the file.
        std::filesystem::create_directories((dir.path() / file).parent_path());
        write_file(dir.path() / file, "");
        auto installed = install_logger(folder, "Mondrevix.log", LevelFilter::Info);
        ASSERT_FALSE(installed);
        EXPECT_EQ(installed.error().message, "cannot create the log folder " + folder.string() + ": Not a directory");
    }
}

// The facade is process-wide and takes one logger, so its whole life is one test.
TEST(LogFacade, WritesAdmittedRecordsToStandardOutputAndTheFile) {
    // An admitted Error level means a logger already exists, and a second install would fail.
    if (facade::enabled(facade::Level::Error)) GTEST_SKIP() << "a logger was installed earlier in this process";
    TempDir dir;
    const auto folder = dir.path() / "data" / "dev.mondrevix.desktop" / "logs";
    // Written before any logger exists, it must not appear later; the expected text begins with
    // the error record.
    facade::info("app_lib", "before set-up");

    testing::internal::CaptureStdout();
    // With the mask at 0, the modes checked below come from the set-up code alone.
    const mode_t old_mask = ::umask(0);
    const auto installed = install_logger(folder, "Mondrevix.log", LevelFilter::Info);
    ::umask(old_mask);
    const bool admits_info = facade::enabled(facade::Level::Info);
    const bool admits_debug = facade::enabled(facade::Level::Debug);
    // Debug and Trace fall below the Info filter, so neither line reaches either output.
    facade::write(facade::Level::Debug, "app_lib", "debug");
    facade::write(facade::Level::Trace, "app_lib", "trace");
    facade::error("app_lib", "updater disabled: offline");
    facade::warn("sidecar", "terminated");
    facade::info("sidecar", "first\nsecond");
    facade::flush();
    const std::string streamed = testing::internal::GetCapturedStdout();
    // Asserted only after the capture has ended, because an earlier failing assertion would return
    // with standard output still captured.
    ASSERT_TRUE(installed) << installed.error().message;
    EXPECT_TRUE(admits_info);
    EXPECT_FALSE(admits_debug);

    // The folders it made and the file are its owner's only.
    for (const auto& made : {folder, folder.parent_path(), folder.parent_path().parent_path()})
        EXPECT_EQ(std::filesystem::status(made).permissions(), std::filesystem::perms(0700)) << made;
    EXPECT_EQ(std::filesystem::status(folder / "Mondrevix.log").permissions(), std::filesystem::perms(0600));

    const std::string logged = read_file(folder / "Mondrevix.log");
    EXPECT_EQ(streamed, logged);
    // The stamp is matched only at the start of a line, so the unstamped "second" line is left as
    // written.
    const std::regex stamp(R"(^\[\d{4}-\d\d-\d\d\]\[\d\d:\d\d:\d\d\])", std::regex::multiline);
    EXPECT_EQ(std::regex_replace(logged, stamp, "<stamp>"),
              "<stamp>[app_lib][ERROR] updater disabled: offline\n"
              "<stamp>[sidecar][WARN] terminated\n"
              "<stamp>[sidecar][INFO] first\n"
              "second\n");

    // A second install fails, and the first filter stays in force, so Debug is still not admitted.
    const auto again = install_logger(folder, "Mondrevix.log", LevelFilter::Trace);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().message, "a logger is already installed");
    EXPECT_FALSE(facade::enabled(facade::Level::Debug));
}

}  // namespace
