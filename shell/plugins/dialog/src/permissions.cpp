/*
 * Builds the dialog catalogue from the commands message, open and save, then adds ask and confirm,
 * each paired with message.
 */
#include "trellis/plugins/dialog/permissions.hpp"

#include <nlohmann/json.hpp>

namespace trellis::plugins::dialog {

acl::PermissionCatalogue permissions() {
    auto catalogue = acl::command_catalogue("dialog", {"message", "open", "save"}, {"message", "save", "open"});
    // Asking and confirming are message boxes too.
    acl::add_permission_pair(catalogue, "ask", "message");
    acl::add_permission_pair(catalogue, "confirm", "message");
    return catalogue;
}

}  // namespace trellis::plugins::dialog
