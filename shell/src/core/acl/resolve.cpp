#include <algorithm>
#include <nlohmann/json.hpp>

#include "trellis/acl.hpp"

namespace trellis::acl {
namespace {

// The plug-in name of a catalogue: the shell's own groups drop their "core:" prefix.
std::string_view plugin_name(std::string_view catalogue_key) {
    constexpr std::string_view core_prefix = "core:";
    if (catalogue_key.starts_with(core_prefix)) catalogue_key.remove_prefix(core_prefix.size());
    return catalogue_key;
}

std::string grant_key(std::string_view catalogue_key, std::string_view command) {
    std::string key = "plugin:";
    key.append(plugin_name(catalogue_key)).append("|").append(command);
    return key;
}

Result<std::vector<GlobPattern>> compile_all(const std::vector<std::string>& patterns, std::string_view what) {
    std::vector<GlobPattern> compiled;
    compiled.reserve(patterns.size());
    for (const auto& pattern : patterns) {
        auto glob = GlobPattern::compile(pattern);
        if (!glob) return Error{"Invalid " + std::string(what) + " pattern " + pattern};
        compiled.push_back(std::move(*glob));
    }
    return compiled;
}

// The catalogue of a full name (catalogue key, ":" and an identifier), if there is one.
const PermissionCatalogue* catalogue_of(const CatalogueMap& catalogues, std::string_view name) {
    auto colon = name.rfind(':');
    if (colon == std::string_view::npos) return nullptr;
    auto catalogue = catalogues.find(std::string(name.substr(0, colon)));
    return catalogue == catalogues.end() ? nullptr : &catalogue->second;
}

// A capability entry's scope, compiled by the compiler of the entry's catalogue. A name that
// reaches no catalogue is left to the resolver, which refuses it.
Result<CommandScope> compiled(const CatalogueMap& catalogues, std::string_view name, CommandScope scope) {
    const auto* catalogue = catalogue_of(catalogues, name);
    if (!catalogue || !catalogue->compile_scope) return scope;
    auto made = catalogue->compile_scope(scope);
    if (!made) return Error{std::string(name) + ": " + made.error().message};
    scope.compiled = std::move(made.value());
    return scope;
}

// Adds what one capability permission reaches to the table.
class Resolver {
public:
    Resolver(const CatalogueMap& catalogues, CommandGrant prototype, GrantTable& table)
        : catalogues_(catalogues), prototype_(std::move(prototype)), table_(table) {}

    // `name` is a full name: catalogue key, ":" and an identifier or "default".
    Result<void> add(std::string_view name) {
        const auto* catalogue = catalogue_of(catalogues_, name);
        if (!catalogue) return Error{"Permission " + std::string(name) + " not found"};
        auto identifier = name.substr(name.rfind(':') + 1);
        if (identifier == "default") return add_default_set(*catalogue);
        auto entry = catalogue->permissions.find(std::string(identifier));
        if (entry == catalogue->permissions.end()) return Error{"Permission " + std::string(name) + " not found"};
        return add_entry(*catalogue, entry->second);
    }

private:
    Result<void> add_default_set(const PermissionCatalogue& catalogue) {
        std::string set_name = catalogue.key + ":default";
        if (std::find(expanding_.begin(), expanding_.end(), set_name) != expanding_.end())
            return Error{"Permission set " + set_name + " contains itself"};
        expanding_.push_back(set_name);
        for (const auto& reference : catalogue.default_set.permissions) {
            // A bare identifier names a permission of the same catalogue.
            bool full = reference.find(':') != std::string::npos;
            if (auto added = add(full ? reference : catalogue.key + ":" + reference); !added) return added;
        }
        expanding_.pop_back();
        return {};
    }

    Result<void> add_entry(const PermissionCatalogue& catalogue, const PermissionEntry& entry) {
        bool has_commands = !entry.allow.empty() || !entry.deny.empty();
        bool has_scopes = entry.scope_allow || entry.scope_deny;
        if (has_commands && has_scopes)
            return Error{"Permission " + catalogue.key + ":" + entry.identifier + " carries both commands and scopes"};
        for (const auto& command : entry.allow) table_.allowed[grant_key(catalogue.key, command)].push_back(prototype_);
        for (const auto& command : entry.deny) table_.denied[grant_key(catalogue.key, command)].push_back(prototype_);
        if (has_scopes) {
            // A scope-only permission widens the scope of every command of its plug-in.
            auto& scope = table_.global_scopes[std::string(plugin_name(catalogue.key))];
            if (entry.scope_allow)
                scope.allow.insert(scope.allow.end(), entry.scope_allow->begin(), entry.scope_allow->end());
            if (entry.scope_deny)
                scope.deny.insert(scope.deny.end(), entry.scope_deny->begin(), entry.scope_deny->end());
        }
        return {};
    }

    const CatalogueMap& catalogues_;
    CommandGrant prototype_;
    GrantTable& table_;
    std::vector<std::string> expanding_;  // the sets being expanded, innermost last
};

}  // namespace

bool operator==(const CommandScope& a, const CommandScope& b) { return a.allow == b.allow && a.deny == b.deny; }

Result<GrantTable> resolve(const CatalogueMap& catalogues, const Capability& capability) {
    auto windows = compile_all(capability.windows, "window");
    if (!windows) return windows.error();
    auto webviews = compile_all(capability.webviews, "web-view");
    if (!webviews) return webviews.error();

    // The app-ACL flag stays false: no catalogue covers the app's own commands.
    GrantTable table;
    std::uint64_t next_scope_id = 1;
    for (const auto& permission : capability.permissions) {
        CommandGrant prototype{.windows = windows.value(), .webviews = webviews.value()};
        if (permission.scope) {
            auto scope = compiled(catalogues, permission.name, *permission.scope);
            if (!scope) return scope.error();
            prototype.scope_id = next_scope_id++;
            table.command_scopes.emplace(*prototype.scope_id, std::move(scope.value()));
        }
        if (auto added = Resolver(catalogues, std::move(prototype), table).add(permission.name); !added)
            return added.error();
    }
    return table;
}

}  // namespace trellis::acl
