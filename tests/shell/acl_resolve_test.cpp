/*
 * Tests resolve, which turns a catalogue map and a capability into a GrantTable. The fixture has a
 * core catalogue whose default set points into two other catalogues, core:g and tool, built by
 * command_catalogue, plus a scope-only tool permission. The first test checks that sets expand
 * across catalogues, that each permission reached adds one grant, and how scope ids and global
 * scopes are assigned. The second lists references that resolve must refuse, each with an exact
 * message.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "trellis/acl.hpp"

namespace {

using namespace trellis::acl;

CatalogueMap fixture() {
    CatalogueMap catalogues;
    auto add = [&](PermissionCatalogue catalogue) { catalogues.emplace(catalogue.key, std::move(catalogue)); };
    PermissionCatalogue core{.key = "core"};
    core.default_set.permissions = {"core:g:default", "tool:default"};
    add(core);
    // The last list names the default commands: the expected table shows undo reached through
    // core:default, while do_it comes only from its own allow-do-it permission.
    add(command_catalogue("core:g", {"do_it", "undo"}, {"undo"}));
    auto tool = command_catalogue("tool", {"run", "stop"}, {"run"});
    // Adds a denial to tool's default set, which is why plugin:tool|stop appears in denied.
    tool.default_set.permissions.push_back("deny-stop");
    tool.permissions.emplace("allow-places",
                             PermissionEntry{.identifier = "allow-places",
                                             .scope_allow = std::vector<ScopeEntry>{{{"p", 1}}, {{"p", 2}}},
                                             .scope_deny = std::vector<ScopeEntry>{{{"p", 3}}}});
    add(tool);
    return catalogues;
}

// Renders each key with its grant count, so a command reached twice reads like "plugin:tool|run
// x2".
std::vector<std::string> keys(const GrantTable::Map& map) {
    std::vector<std::string> result;
    for (const auto& [key, grants] : map) result.push_back(key + " x" + std::to_string(grants.size()));
    return result;
}

TEST(ResolveTest, ExpandsSetsRecursivelyAndCountsEveryReach) {
    CommandScope own{.allow = {{{"rule", "a"}}}};
    Capability capability{
        .windows = {"main", "tool-*"},
        .permissions = {{"core:default"}, {"tool:allow-run", own}, {"core:g:allow-do-it"}, {"tool:allow-places"},
                        {"tool:allow-stop", own}},
    };
    auto table = resolve(fixture(), capability);
    ASSERT_TRUE(table) << table.error().message;

    // tool|run is reached twice, via core:default then tool:default and via tool:allow-run; the
    // catalogue key core:g yields keys under plugin:g.
    EXPECT_EQ(keys(table->allowed),
              (std::vector<std::string>{"plugin:g|do_it x1", "plugin:g|undo x1", "plugin:tool|run x2",
                                        "plugin:tool|stop x1"}));
    EXPECT_EQ(keys(table->denied), std::vector<std::string>{"plugin:tool|stop x1"});

    // Scope ids count the capability entries that carry a scope, and stay with what each reaches.
    const auto& run = table->allowed.at("plugin:tool|run");
    EXPECT_EQ(run[0].scope_id, std::nullopt);
    // own on allow-run is the first scoped capability entry, hence id 1; allow-stop's copy is id
    // 2, and run[0], reached through the default set, has none.
    EXPECT_EQ(run[1].scope_id, 1u);
    EXPECT_EQ(table->allowed.at("plugin:tool|stop")[0].scope_id, 2u);
    EXPECT_EQ(table->command_scopes, (std::map<std::uint64_t, CommandScope>{{1, own}, {2, own}}));

    const auto& grant = run[0];
    EXPECT_EQ(grant.context.kind, GrantContext::Kind::Local);
    ASSERT_EQ(grant.windows.size(), 2u);
    EXPECT_TRUE(grant.windows[1].matches("tool-3"));
    EXPECT_TRUE(grant.webviews.empty());

    // A scope-only permission widens its plug-in's global scope, keeping order.
    ASSERT_EQ(table->global_scopes.size(), 1u);
    EXPECT_EQ(nlohmann::json(table->global_scopes.at("tool").allow).dump(), R"([{"p":1},{"p":2}])");
    EXPECT_EQ(nlohmann::json(table->global_scopes.at("tool").deny).dump(), R"([{"p":3}])");
    EXPECT_FALSE(table->app_acl);
}

TEST(ResolveTest, RefusesReferencesItCannotFollow) {
    auto looping = fixture();
    // core:g:default now lists core:default, which already lists core:g:default, so the expansion
    // would loop.
    looping.at("core:g").default_set.permissions.push_back("core:default");
    auto mixed = fixture();
    // allow-run already grants commands, so adding a scope list to it makes it refused.
    mixed.at("tool").permissions.at("allow-run").scope_allow = std::vector<ScopeEntry>{{{"p", 1}}};

    struct Case {
        CatalogueMap catalogues;
        Capability capability;
        std::string error;
    };
    // A reference needs its catalogue key and a permission name: bare allow-run and bare tool are
    // not found. An unclosed [ and a trailing backslash make the window and web-view patterns
    // invalid.
    const Case cases[] = {
        {fixture(), {.permissions = {{"nowhere:default"}}}, "Permission nowhere:default not found"},
        {fixture(), {.permissions = {{"tool:allow-fly"}}}, "Permission tool:allow-fly not found"},
        {fixture(), {.permissions = {{"allow-run"}}}, "Permission allow-run not found"},
        {fixture(), {.permissions = {{"tool"}}}, "Permission tool not found"},
        {looping, {.permissions = {{"core:default"}}}, "Permission set core:default contains itself"},
        {mixed, {.permissions = {{"tool:allow-run"}}}, "Permission tool:allow-run carries both commands and scopes"},
        {fixture(), {.windows = {"[main"}, .permissions = {{"tool:allow-run"}}}, "Invalid window pattern [main"},
        {fixture(), {.webviews = {"v\\"}, .permissions = {{"tool:allow-run"}}}, "Invalid web-view pattern v\\"},
    };
    for (const auto& c : cases) {
        auto table = resolve(c.catalogues, c.capability);
        ASSERT_FALSE(table) << c.error;
        EXPECT_EQ(table.error().message, c.error);
    }
}

}  // namespace
