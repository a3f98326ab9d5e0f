/*
 * Builds the "shell" permission catalogue from its five commands, passes "open" in a separate
 * list, and attaches the spawn scope compiler.
 */
#include "trellis/plugins/shell/permissions.hpp"

#include <nlohmann/json.hpp>

#include "trellis/plugins/shell/spawn_scope.hpp"

namespace trellis::plugins::shell {

acl::PermissionCatalogue permissions() {
    auto catalogue = acl::command_catalogue("shell", {"execute", "kill", "open", "spawn", "stdin_write"}, {"open"});
    catalogue.compile_scope = compile_spawn_scope;
    return catalogue;
}

}  // namespace trellis::plugins::shell
