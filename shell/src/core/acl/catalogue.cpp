/*
 * Builds permission catalogues in which each command gets an "allow-" and a "deny-" entry, plus a
 * default set that lists allow identifiers.
 */
#include <algorithm>
#include <nlohmann/json.hpp>

#include "trellis/acl.hpp"

namespace trellis::acl {

std::string permission_identifier(std::string_view prefix, std::string_view command) {
    std::string identifier;
    identifier.reserve(prefix.size() + command.size());
    identifier.append(prefix).append(command);
    // Only the command part is rewritten: "allow-" with "download_and_install" gives
    // "allow-download-and-install".
    std::replace(identifier.begin() + static_cast<std::ptrdiff_t>(prefix.size()), identifier.end(), '_', '-');
    return identifier;
}

void add_permission_pair(PermissionCatalogue& catalogue, std::string_view name, std::string_view command) {
    auto allow = permission_identifier("allow-", name);
    auto deny = permission_identifier("deny-", name);
    // insert_or_assign means a repeated name replaces the earlier entries instead of failing.
    catalogue.permissions.insert_or_assign(allow,
                                           PermissionEntry{.identifier = allow, .allow = {std::string(command)}});
    catalogue.permissions.insert_or_assign(deny, PermissionEntry{.identifier = deny, .deny = {std::string(command)}});
}

PermissionCatalogue command_catalogue(std::string key, std::initializer_list<std::string_view> commands,
                                      std::initializer_list<std::string_view> defaults) {
    PermissionCatalogue catalogue{.key = std::move(key)};
    for (auto command : commands) add_permission_pair(catalogue, command, command);
    catalogue.default_set.permissions.reserve(defaults.size());
    // These bare identifiers carry no catalogue key, so the resolver reads them as permissions of
    // this same catalogue.
    for (auto command : defaults) catalogue.default_set.permissions.push_back(permission_identifier("allow-", command));
    return catalogue;
}

PermissionCatalogue command_catalogue(std::string key, std::initializer_list<std::string_view> commands) {
    // Every command is allowed by default.
    return command_catalogue(std::move(key), commands, commands);
}

}  // namespace trellis::acl
