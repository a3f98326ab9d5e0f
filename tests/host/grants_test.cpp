#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <nlohmann/json.hpp>

#include "lib/host.hpp"
#include "trellis/plugins/shell/spawn_scope.hpp"

namespace {

using namespace trellis::acl;

const Acl& acl() {
    static const trellis::AppManifest built = app_lib::build_generated_context({}, app_lib::plugin_catalogues(app_lib::assemble()));
    return built.acl;
}

// The granted commands of window main, by plug-in.
const std::map<std::string, std::vector<std::string>> granted = {
    {"app",
     {"bundle_type", "identifier", "name", "register_listener", "remove_listener", "supports_multiple_windows",
      "trellis_version", "version"}},
    {"event", {"emit", "emit_to", "listen", "unlisten"}},
    {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
    {"menu",
     {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup", "prepend",
      "remove", "remove_at", "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp", "set_as_window_menu",
      "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon", "set_text", "text"}},
    {"path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"}},
    {"resources", {"close"}},
    {"tray",
     {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template", "set_menu",
      "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"}},
    {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
    {"window",
     {"activity_name", "available_monitors", "current_monitor", "cursor_position", "get_all_windows", "inner_position",
      "inner_size", "internal_toggle_maximize", "is_always_on_top", "is_closable", "is_decorated", "is_enabled",
      "is_focused", "is_fullscreen", "is_maximizable", "is_maximized", "is_minimizable", "is_minimized",
      "is_resizable", "is_visible", "monitor_from_point", "outer_position", "outer_size", "primary_monitor",
      "scale_factor", "scene_identifier", "set_focus", "theme", "title"}},
    {"deep-link", {"get_current"}},
    {"dialog", {"open"}},
    {"opener", {"open_url", "reveal_item_in_dir"}},
    {"process", {"restart"}},
    {"shell", {"kill", "spawn"}},
    {"updater", {"check", "download", "download_and_install", "install"}},
};

std::set<std::string> granted_keys() {
    std::set<std::string> keys;
    for (const auto& [plugin, commands] : granted)
        for (const auto& command : commands) keys.insert("plugin:" + plugin + "|" + command);
    return keys;
}

const std::set<std::string> event_keys = {"plugin:event|emit", "plugin:event|emit_to", "plugin:event|listen",
                                          "plugin:event|unlisten"};

TEST(CatalogueTest, SeventeenCataloguesWithTheirSizesAndDefaultSetsInOrder) {
    struct Expected {
        std::string key;
        std::size_t permissions;
        std::vector<std::string> defaults;
    };
    const std::vector<Expected> expected = {
        {"core", 0,
         {"core:path:default", "core:event:default", "core:window:default", "core:webview:default", "core:app:default",
          "core:image:default", "core:resources:default", "core:menu:default", "core:tray:default"}},
        {"core:app", 32,
         {"allow-version", "allow-name", "allow-trellis-version", "allow-identifier", "allow-bundle-type",
          "allow-register-listener", "allow-remove-listener", "allow-supports-multiple-windows"}},
        {"core:event", 8, {"allow-listen", "allow-unlisten", "allow-emit", "allow-emit-to"}},
        {"core:image", 10, {"allow-new", "allow-from-bytes", "allow-from-path", "allow-rgba", "allow-size"}},
        {"core:menu", 44,
         {"allow-new", "allow-append", "allow-prepend", "allow-insert", "allow-remove", "allow-remove-at",
          "allow-items", "allow-get", "allow-popup", "allow-create-default", "allow-set-as-app-menu",
          "allow-set-as-window-menu", "allow-text", "allow-set-text", "allow-is-enabled", "allow-set-enabled",
          "allow-set-accelerator", "allow-set-as-windows-menu-for-nsapp", "allow-set-as-help-menu-for-nsapp",
          "allow-is-checked", "allow-set-checked", "allow-set-icon"}},
        {"core:path", 16,
         {"allow-resolve-directory", "allow-resolve", "allow-normalize", "allow-join", "allow-dirname", "allow-extname",
          "allow-basename", "allow-is-absolute"}},
        {"core:resources", 2, {"allow-close"}},
        {"core:tray", 24,
         {"allow-new", "allow-get-by-id", "allow-remove-by-id", "allow-set-icon", "allow-set-menu", "allow-set-tooltip",
          "allow-set-title", "allow-set-visible", "allow-set-temp-dir-path", "allow-set-icon-as-template",
          "allow-set-icon-with-as-template", "allow-set-show-menu-on-left-click"}},
        {"core:webview", 36,
         {"allow-get-all-webviews", "allow-webview-position", "allow-webview-size", "allow-internal-toggle-devtools"}},
        {"core:window", 158,
         {"allow-get-all-windows", "allow-scale-factor", "allow-inner-position", "allow-outer-position",
          "allow-inner-size", "allow-outer-size", "allow-is-fullscreen", "allow-is-minimized", "allow-is-maximized",
          "allow-is-focused", "allow-is-decorated", "allow-is-resizable", "allow-is-maximizable",
          "allow-is-minimizable", "allow-is-closable", "allow-is-visible", "allow-is-enabled", "allow-title",
          "allow-current-monitor", "allow-primary-monitor", "allow-monitor-from-point", "allow-available-monitors",
          "allow-cursor-position", "allow-theme", "allow-is-always-on-top", "allow-activity-name",
          "allow-scene-identifier", "allow-internal-toggle-maximize"}},
        {"deep-link", 8, {"allow-get-current"}},
        {"dialog", 10, {"allow-message", "allow-save", "allow-open"}},
        {"log", 2, {"allow-log"}},
        {"opener", 7, {"allow-open-url", "allow-reveal-item-in-dir", "allow-default-urls"}},
        {"process", 4, {"allow-exit", "allow-restart"}},
        {"shell", 10, {"allow-open"}},
        {"updater", 8, {"allow-check", "allow-download", "allow-install", "allow-download-and-install"}},
    };
    ASSERT_EQ(acl().catalogues.size(), expected.size());
    std::size_t total = 0;
    auto want = expected.begin();
    for (const auto& [key, catalogue] : acl().catalogues) {
        EXPECT_EQ(key, want->key);
        EXPECT_EQ(catalogue.key, key);
        EXPECT_EQ(catalogue.permissions.size(), want->permissions) << key;
        EXPECT_EQ(catalogue.default_set.identifier, "default") << key;
        EXPECT_EQ(catalogue.default_set.description, "") << key;
        EXPECT_EQ(catalogue.default_set.permissions, want->defaults) << key;
        total += catalogue.permissions.size();
        ++want;
    }
    EXPECT_EQ(total, 379u);
}

// Every entry allows or denies the one command its identifier spells, with "-" read as "_";
// the dialog's ask and confirm boxes are messages, and the opener's URL list names no command.
TEST(CatalogueTest, EveryPermissionFollowsTheNamingRuleSaveTheListedExceptions) {
    const std::map<std::string, std::string> message_boxes = {
        {"allow-ask", "message"}, {"deny-ask", "message"}, {"allow-confirm", "message"}, {"deny-confirm", "message"}};
    for (const auto& [key, catalogue] : acl().catalogues) {
        for (const auto& [identifier, entry] : catalogue.permissions) {
            std::string where = key + ":" + identifier;
            EXPECT_EQ(entry.identifier, identifier);
            if (where == "opener:allow-default-urls") {
                EXPECT_TRUE(entry.allow.empty() && entry.deny.empty() && !entry.scope_deny);
                ASSERT_TRUE(entry.scope_allow);
                EXPECT_EQ(nlohmann::json(*entry.scope_allow).dump(),
                          R"([{"url":"mailto:*"},{"url":"tel:*"},{"url":"http://*"},{"url":"https://*"}])");
                continue;
            }
            bool allows = identifier.starts_with("allow-");
            ASSERT_TRUE(allows || identifier.starts_with("deny-")) << where;
            std::string name = identifier.substr(allows ? 6 : 5);
            std::string command = name;
            std::replace(command.begin(), command.end(), '-', '_');
            if (key == "dialog" && message_boxes.contains(identifier)) command = message_boxes.at(identifier);
            EXPECT_EQ(allows ? entry.allow : entry.deny, std::vector<std::string>{command}) << where;
            EXPECT_TRUE((allows ? entry.deny : entry.allow).empty()) << where;
            EXPECT_FALSE(entry.scope_allow || entry.scope_deny) << where;
            std::string twin = (allows ? "deny-" : "allow-") + name;
            EXPECT_TRUE(catalogue.permissions.contains(twin)) << where << " lacks " << twin;
        }
    }
}

TEST(GrantTableTest, HoldsExactlyTheGrantsOfWindowMain) {
    const GrantTable& table = acl().grants;
    std::set<std::string> keys;
    std::size_t grants = 0;
    for (const auto& [key, entries] : table.allowed) {
        keys.insert(key);
        grants += entries.size();
        ASSERT_EQ(entries.size(), event_keys.contains(key) ? 2u : 1u) << key;
        for (const auto& entry : entries) {
            EXPECT_EQ(entry, entries.front()) << key;
            EXPECT_EQ(entry.context.kind, GrantContext::Kind::Local) << key;
            EXPECT_FALSE(entry.context.url) << key;
            ASSERT_EQ(entry.windows.size(), 1u) << key;
            EXPECT_EQ(entry.windows[0].text(), "main") << key;
            EXPECT_TRUE(entry.webviews.empty()) << key;
            EXPECT_EQ(entry.scope_id, key == "plugin:shell|spawn" ? std::optional<std::uint64_t>(1) : std::nullopt)
                << key;
        }
    }
    EXPECT_EQ(keys, granted_keys());
    EXPECT_EQ(keys.size(), 104u);
    EXPECT_EQ(grants, 108u);
    EXPECT_TRUE(table.denied.empty());
    EXPECT_FALSE(table.app_acl);

    ASSERT_EQ(table.command_scopes.size(), 1u);
    const CommandScope& agent = table.command_scopes.at(1);
    EXPECT_EQ(nlohmann::json(agent.allow).dump(),
              R"([{"args":[{"validator":"--port"},{"validator":"\\d+"}],)"
              R"("name":"binaries/mondrevix-agent","sidecar":true}])");
    EXPECT_TRUE(agent.deny.empty());
    EXPECT_TRUE(dynamic_cast<const trellis::plugins::shell::SpawnScope*>(agent.compiled.get()));

    ASSERT_EQ(table.global_scopes.size(), 1u);
    const CommandScope& opener = table.global_scopes.at("opener");
    EXPECT_EQ(nlohmann::json(opener.allow).dump(),
              R"([{"url":"mailto:*"},{"url":"tel:*"},{"url":"http://*"},{"url":"https://*"}])");
    EXPECT_TRUE(opener.deny.empty());
}

// Every command that any catalogue names, and the host's own four, from every kind of sender.
TEST(AdmissionMatrixTest, OnlyTheGrantedKeysPassAndOnlyFromTheLocalPageOfWindowMain) {
    std::set<std::string> plugin_keys;
    std::set<std::string> plugins;
    for (const auto& [key, catalogue] : acl().catalogues) {
        std::string plugin = key.starts_with("core:") ? key.substr(5) : key;
        for (const auto& [identifier, entry] : catalogue.permissions) {
            for (const auto* commands : {&entry.allow, &entry.deny})
                for (const auto& command : *commands) plugin_keys.insert("plugin:" + plugin + "|" + command);
        }
        if (!catalogue.permissions.empty()) plugins.insert(plugin);
    }
    const auto keys = granted_keys();
    for (const auto& key : keys) ASSERT_TRUE(plugin_keys.contains(key)) << key << " is in no catalogue";
    // Granted keys that go on, and plug-in names alone, are no keys.
    for (const auto& key : keys) plugin_keys.insert(key + "|extra");
    for (const auto& plugin : plugins) plugin_keys.insert("plugin:" + plugin);
    const std::vector<std::string> host_commands = {"sidecar_info", "secret_get", "secret_set", "secret_delete"};

    struct Sender {
        const char* name;
        std::string_view window;
        bool local;
        std::string_view url;
    };
    const Sender senders[] = {
        {"local main", "main", true, ""},
        {"remote", "main", false, "https://example.com/"},
        {"window Main", "Main", true, ""},
        {"window main2", "main2", true, ""},
        {"empty window label", "", true, ""},
    };
    std::size_t admitted_plugin_keys = 0;
    for (const auto& sender : senders) {
        auto request = [&](std::string_view command) {
            return admit(acl().grants, {.command = command, .window = sender.window, .webview = sender.window,
                                        .local = sender.local, .url = sender.url});
        };
        for (const auto& key : plugin_keys) {
            auto result = request(key);
            bool expected = keys.contains(key) && std::string_view(sender.name) == "local main";
            ASSERT_EQ(result.ok(), expected) << key << " from " << sender.name;
            if (!result) {
                EXPECT_EQ(result.error().message, "Command " + key + " not allowed by ACL");
                continue;
            }
            ++admitted_plugin_keys;
            auto bar = key.find('|');
            EXPECT_EQ(result->target, Admission::Target::Plugin);
            EXPECT_EQ("plugin:" + result->plugin, key.substr(0, bar));
            EXPECT_EQ(result->command, key.substr(bar + 1));
            std::vector<const CommandGrant*> entries;
            for (const auto& entry : acl().grants.allowed.at(key)) entries.push_back(&entry);
            EXPECT_EQ(result->grant, entries) << "the entries of the table itself";
        }
        for (const auto& command : host_commands) {
            auto result = request(command);
            ASSERT_EQ(result.ok(), sender.local) << command << " from " << sender.name;
            if (result)
                EXPECT_EQ(result->target, Admission::Target::App);
            else
                EXPECT_EQ(result.error().message, "Command " + command + " not allowed by ACL");
        }
    }
    EXPECT_EQ(admitted_plugin_keys, 104u);
}

}  // namespace
