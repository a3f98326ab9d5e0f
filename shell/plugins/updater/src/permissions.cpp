/*
 * Declares the updater's catalogue of command permissions for check, download, install and
 * download_and_install.
 */
#include "trellis/plugins/updater/permissions.hpp"

#include <nlohmann/json.hpp>

namespace trellis::plugins::updater {

acl::PermissionCatalogue permissions() {
    return acl::command_catalogue("updater", {"check", "download", "install", "download_and_install"});
}

}  // namespace trellis::plugins::updater
