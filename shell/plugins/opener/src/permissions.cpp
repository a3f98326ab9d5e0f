#include "trellis/plugins/opener/permissions.hpp"

#include <nlohmann/json.hpp>

namespace trellis::plugins::opener {

acl::PermissionCatalogue permissions() {
    auto catalogue = acl::command_catalogue("opener", {"open_path", "open_url", "reveal_item_in_dir"},
                                            {"open_url", "reveal_item_in_dir"});
    // The URLs that opening is limited to; it names no command of its own.
    catalogue.permissions.emplace("allow-default-urls",
                                  acl::PermissionEntry{.identifier = "allow-default-urls",
                                                       .scope_allow = std::vector<acl::ScopeEntry>{
                                                           {{"url", "mailto:*"}},
                                                           {{"url", "tel:*"}},
                                                           {{"url", "http://*"}},
                                                           {{"url", "https://*"}},
                                                       }});
    catalogue.default_set.permissions.push_back("allow-default-urls");
    return catalogue;
}

}  // namespace trellis::plugins::opener
