#include "trellis/plugins/shell/permissions.hpp"

#include <nlohmann/json.hpp>

namespace trellis::plugins::shell {

acl::PermissionCatalogue permissions() {
    return acl::command_catalogue("shell", {"execute", "kill", "open", "spawn", "stdin_write"}, {"open"});
}

}  // namespace trellis::plugins::shell
