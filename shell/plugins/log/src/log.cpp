/*
 * Sets up the "log" plug-in. At setup it finds the log folder under the XDG data home for the
 * app's identifier and creates any missing folders so that only their owner can use them. It then
 * opens a file named after the product and installs a LineLogger that writes each record to
 * standard output and to that file, filtered by the configured level. Setup stops at the first
 * step that fails, and no logger is installed in that case.
 */
#include "trellis/plugins/log.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <system_error>

#include "trellis/app.hpp"
#include "trellis/plugins/log/line_logger.hpp"
#include "trellis/plugins/log/permissions.hpp"
#include "trellis/xdg.hpp"

namespace trellis::plugins::log {
namespace {

class Component final : public Plugin {
public:
    explicit Component(Settings settings) : settings_(settings) {}
    std::string_view name() const override { return "log"; }
    acl::CatalogueMaker permissions() const override { return log::permissions; }

    Result<void> setup(App& app) override {
        const auto& config = app.manifest().config;
        auto folder = log_folder(config.identifier);
        if (!folder) return folder.error();
        return install_logger(*folder, config.product_name + ".log", settings_.level);
    }

private:
    Settings settings_;
};

// Creates the missing folders of `folder` readable by their owner only.
Result<void> create_private_folders(const std::filesystem::path& folder) {
    const auto failed = [&](int error) {
        return Error{"cannot create the log folder " + folder.string() + ": " + std::generic_category().message(error)};
    };
    std::filesystem::path partial;
    for (const auto& part : folder) {
        partial /= part;
        // Each prefix is created in turn, e.g. /a, then /a/b, then /a/b/logs. A folder that
        // already exists is left as it is, so its rights do not change.
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return failed(errno);
    }
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0) return failed(errno);
    // mkdir also reports EEXIST when a file that is not a folder stands at the path, so the final
    // path is checked to be a folder.
    if (!S_ISDIR(status.st_mode)) return failed(ENOTDIR);
    return {};
}

}  // namespace

std::unique_ptr<Plugin> init(Settings settings) { return std::make_unique<Component>(settings); }

Result<std::filesystem::path> log_folder(std::string_view identifier) {
    auto data = xdg::data_home();
    if (!data) return data.error();
    return *data / identifier / "logs";
}

Result<void> install_logger(const std::filesystem::path& folder, std::string_view file_name, LevelFilter level) {
    if (auto created = create_private_folders(folder); !created) return created;
    auto file = LogFile::open(folder / file_name);
    if (!file) return file.error();
    return trellis::log::install(std::make_unique<LineLogger>(STDOUT_FILENO, std::move(file.value())), level);
}

}  // namespace trellis::plugins::log
