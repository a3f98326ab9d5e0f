/*
 * Builds the "log" plug-in's permission catalogue with its one command, "log".
 */
#include "trellis/plugins/log/permissions.hpp"

#include <nlohmann/json.hpp>

namespace trellis::plugins::log {

acl::PermissionCatalogue permissions() {
    return acl::command_catalogue("log", {"log"});
}

}  // namespace trellis::plugins::log
