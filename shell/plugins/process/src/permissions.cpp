/*
 * Builds the "process" permission catalogue, listing the "exit" and "restart" commands.
 */
#include "trellis/plugins/process/permissions.hpp"

#include <nlohmann/json.hpp>

namespace trellis::plugins::process {

acl::PermissionCatalogue permissions() {
    return acl::command_catalogue("process", {"exit", "restart"});
}

}  // namespace trellis::plugins::process
