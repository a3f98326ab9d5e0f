#pragma once
// The log component: when the application is built it installs the process-wide logger, which
// writes every admitted record to standard output and to a size-limited file in the user's
// local application-data folder.

#include <filesystem>
#include <memory>
#include <string_view>

#include "trellis/log.hpp"
#include "trellis/plugin.hpp"
#include "trellis/result.hpp"

namespace trellis::plugins::log {

using LevelFilter = trellis::log::LevelFilter;

struct Settings {
    LevelFilter level = LevelFilter::Trace;
};

std::unique_ptr<Plugin> init(Settings settings);

// "logs" in the folder named after the application identifier in the local application-data
// folder.
Result<std::filesystem::path> log_folder(std::string_view identifier);

// Creates the folder with its missing parents, opens the file in it and installs the logger for
// the whole process; what the component does when the application is built.
Result<void> install_logger(const std::filesystem::path& folder, std::string_view file_name, LevelFilter level);

}  // namespace trellis::plugins::log
