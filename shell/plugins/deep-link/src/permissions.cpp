/*
 * Builds the deep-link catalogue from four command names, with get_current alone in the second
 * list.
 */
#include "trellis/plugins/deep_link/permissions.hpp"

#include <nlohmann/json.hpp>

namespace trellis::plugins::deep_link {

acl::PermissionCatalogue permissions() {
    return acl::command_catalogue("deep-link", {"get_current", "is_registered", "register", "unregister"},
                                  {"get_current"});
}

}  // namespace trellis::plugins::deep_link
