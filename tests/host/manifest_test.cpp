#include <gtest/gtest.h>

#include "lib/host.hpp"
#include "lib/sidecar.hpp"
#include "vault/vault.hpp"

namespace {

const trellis::AppManifest& manifest() {
    static const trellis::AppManifest built = app_lib::build_generated_context({}, app_lib::plugin_catalogues(app_lib::assemble()));
    return built;
}

TEST(ManifestTest, IdentityAndPackageRecord) {
    const auto& m = manifest();
    EXPECT_EQ(m.config.product_name, "Mondrevix");
    EXPECT_EQ(m.config.version, "0.16.8");
    EXPECT_EQ(m.config.identifier, "dev.mondrevix.desktop");
    EXPECT_EQ(m.package.name, "Mondrevix");
    EXPECT_EQ(m.package.version, (trellis::SemVer{0, 16, 8}));
    EXPECT_EQ(m.package.authors, "you");
    EXPECT_EQ(m.package.description.size(), 11u);
    EXPECT_EQ(m.package.internal_name, "app");
}

TEST(ManifestTest, WindowMainHasEveryConfiguredValueAndTheDefaultsElsewhere) {
    ASSERT_EQ(manifest().config.windows.size(), 1u);
    const trellis::WindowConfig& w = manifest().config.windows.front();
    EXPECT_EQ(w.label, "main");
    EXPECT_TRUE(w.create);
    EXPECT_EQ(w.url, "index.html");
    EXPECT_EQ(w.width, 1280);
    EXPECT_EQ(w.height, 820);
    EXPECT_EQ(w.title, "Mondrevix");
    EXPECT_EQ(w.background_color, (trellis::Rgba{12, 10, 26, 255}));
    EXPECT_FALSE(w.center);
    EXPECT_FALSE(w.x || w.y || w.min_width || w.min_height || w.max_width || w.max_height || w.user_agent);
    EXPECT_TRUE(w.resizable && w.maximizable && w.minimizable && w.closable);
    EXPECT_TRUE(w.focus && w.focusable && w.visible && w.decorations && w.shadow && w.drag_drop_enabled);
    EXPECT_TRUE(w.allow_link_preview && w.general_autofill_enabled);
    EXPECT_FALSE(w.fullscreen || w.transparent || w.maximized || w.always_on_top || w.always_on_bottom ||
                 w.visible_on_all_workspaces || w.content_protected || w.skip_taskbar || w.incognito ||
                 w.use_https_scheme || w.javascript_disabled || w.zoom_hotkeys_enabled ||
                 w.browser_extensions_enabled || w.hidden_title || w.accept_first_mouse ||
                 w.no_redirection_bitmap || w.disable_input_accessory_view ||
                 w.limit_navigations_to_app_bound_domains);
    EXPECT_FALSE(w.devtools || w.theme || w.parent || w.proxy_url || w.data_directory || w.background_throttling);
    EXPECT_EQ(w.title_bar_style, trellis::TitleBarStyle::Visible);
    EXPECT_EQ(w.scroll_bar_style, trellis::ScrollBarStyle::Default);
}

TEST(ManifestTest, PolicyIsTheEightDirectivesInOrder) {
    EXPECT_EQ(manifest().config.security.csp,
              "default-src 'self'; "
              "frame-src http://127.0.0.1:*; "
              "connect-src 'self' ipc: http://ipc.localhost http://127.0.0.1:* https://*.supabase.co "
              "wss://*.supabase.co https://mondrevix.dev https://eu.i.posthog.com; "
              "script-src 'self' 'wasm-unsafe-eval'; "
              "style-src 'self' 'unsafe-inline'; "
              "img-src 'self' data: blob: https:; "
              "media-src 'self' blob:; "
              "font-src 'self' data:");
    // Read once, when the manifest is built.
    ASSERT_EQ(manifest().page_policy.size(), 8u);
    EXPECT_EQ(manifest().page_policy, trellis::parse_policy(manifest().config.security.csp));
    EXPECT_EQ(manifest().page_policy[3],
              (trellis::PolicyDirective{"script-src", {"'self'", "'wasm-unsafe-eval'"}}));
    EXPECT_FALSE(manifest().config.security.with_global_script_api);
}

TEST(ManifestTest, BuildBundleAndPluginSections) {
    const auto& c = manifest().config;
    EXPECT_EQ(c.build.dev_url, "http://localhost:1420/");
    EXPECT_EQ(c.build.frontend_dist, "../../app/dist");
    EXPECT_EQ(c.bundle.icons, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png",
                                                        "icons/128x128@2x.png", "icons/icon.icns", "icons/icon.ico"}));
    EXPECT_EQ(c.bundle.external_bin, std::vector<std::string>{"binaries/mondrevix-agent"});
    ASSERT_EQ(c.plugins.size(), 2u);
    EXPECT_EQ(c.plugins.at("deep-link").dump(), R"({"desktop":{"schemes":["mondrevix"]}})");
    const auto& updater = c.plugins.at("updater");
    ASSERT_EQ(updater.size(), 2u);
    EXPECT_EQ(updater.at("endpoints"), nlohmann::json::array({"https://download.mondrevix.dev/releases/latest.json"}));
    const std::string pubkey = updater.at("pubkey");
    EXPECT_EQ(pubkey.size(), 152u);
    EXPECT_EQ(pubkey.rfind("dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXk", 0), 0u);  // "untrusted comment: minisign public key"
}

TEST(ManifestTest, DefaultIconHoldsSixPngImagesFromSmallToLarge) {
    ASSERT_TRUE(manifest().default_icon);
    std::vector<unsigned> sizes;
    for (const auto& image : manifest().default_icon->images) {
        sizes.push_back(image.size);
        EXPECT_EQ(image.png.substr(1, 3), "PNG");
    }
    EXPECT_EQ(sizes, (std::vector<unsigned>{16, 24, 32, 48, 64, 256}));
}

TEST(StartUpTest, PluginsInOrderAndStateEmpty) {
    trellis::Builder builder = app_lib::assemble();
    EXPECT_EQ(builder.plugin_names(), (std::vector<std::string>{"single-instance", "deep-link", "opener", "shell",
                                                                "log", "process", "dialog"}));
}

TEST(StartUpDeathTest, RegisteringSidecarTwiceNamesItsFullType) {
    EXPECT_EXIT(app_lib::assemble().manage<app_lib::Sidecar>(), testing::ExitedWithCode(101),
                "state for type 'app_lib::Sidecar' is already being managed");
    EXPECT_EXIT(app_lib::assemble().manage<app_lib::vault::Vault>(nullptr), testing::ExitedWithCode(101),
                "state for type 'app_lib::vault::Vault' is already being managed");
}

}  // namespace
