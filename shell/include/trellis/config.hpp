#pragma once
// The application's built-in configuration: what the shell reads to create windows, serve the
// page under its policy and configure plug-ins. Built once, read-only afterwards, so it is
// safe to read from any thread.

#include <compare>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace trellis {

struct Rgba {
    std::uint8_t red = 0, green = 0, blue = 0, alpha = 255;
    friend bool operator==(const Rgba&, const Rgba&) = default;
};

enum class TitleBarStyle { Visible, Transparent, Overlay };
enum class ScrollBarStyle { Default, FluentOverlay };
enum class Theme { Light, Dark };

// Every field of a window record, in declared order, with the shell's defaults.
struct WindowConfig {
    std::string label = "main";
    bool create = true;
    std::string url = "index.html";  // a path inside the app's own assets
    std::optional<std::string> user_agent;
    bool drag_drop_enabled = true;
    bool center = false;
    std::optional<double> x, y;
    double width = 800;
    double height = 600;
    std::optional<double> min_width, min_height, max_width, max_height;
    std::optional<bool> prevent_overflow;
    bool resizable = true, maximizable = true, minimizable = true, closable = true;
    std::string title;
    bool fullscreen = false;
    bool focus = true;
    bool focusable = true;
    bool transparent = false;
    bool maximized = false;
    bool visible = true;
    bool decorations = true;
    bool always_on_bottom = false, always_on_top = false;
    bool visible_on_all_workspaces = false;
    bool content_protected = false;
    bool skip_taskbar = false;
    std::optional<std::string> window_classname;
    bool no_redirection_bitmap = false;
    std::optional<Theme> theme;
    TitleBarStyle title_bar_style = TitleBarStyle::Visible;
    std::optional<std::pair<double, double>> traffic_light_position;
    bool hidden_title = false, accept_first_mouse = false;
    std::optional<std::string> tabbing_identifier, additional_browser_args;
    bool shadow = true;
    std::optional<std::string> window_effects;
    bool incognito = false;
    std::optional<std::string> parent, proxy_url;
    bool zoom_hotkeys_enabled = false, browser_extensions_enabled = false;
    bool use_https_scheme = false;
    std::optional<bool> devtools;
    std::optional<Rgba> background_color;
    std::optional<bool> background_throttling;
    bool javascript_disabled = false;
    bool allow_link_preview = true;
    bool disable_input_accessory_view = false;
    std::optional<std::string> data_directory, data_store_identifier;
    ScrollBarStyle scroll_bar_style = ScrollBarStyle::Default;
    bool limit_navigations_to_app_bound_domains = false;
    std::optional<std::string> activity_name, created_by_activity_name, requested_by_scene_identifier;
    bool general_autofill_enabled = true;
};

struct SecurityConfig {
    std::string csp;                  // the page policy, directives joined by "; "
    bool with_global_script_api = false;  // the page reaches the host through its own client code
};

struct BuildConfig {
    std::string dev_url;
    std::string frontend_dist;
};

struct BundleConfig {
    std::vector<std::string> icons;
    std::vector<std::string> external_bin;
};

struct BuiltInConfig {
    std::string product_name;
    std::string version;
    std::string identifier;
    std::vector<WindowConfig> windows;
    SecurityConfig security;
    BuildConfig build;
    BundleConfig bundle;
    // Plug-in name to its settings; a plug-in without an entry runs with its defaults.
    std::map<std::string, nlohmann::json> plugins;
};

struct SemVer {
    std::uint64_t major = 0, minor = 0, patch = 0;
    std::string pre, build;
    friend bool operator==(const SemVer&, const SemVer&) = default;
};

// Parses "MAJOR.MINOR.PATCH[-pre][+build]" without leading zeros.
std::optional<SemVer> parse_semver(std::string_view text);
std::string to_string(const SemVer& version);
// Semantic-version precedence: numbers first, a pre-release sorts before its release, identifiers
// compare numerically when both are numbers, build metadata is ignored.
std::strong_ordering compare_precedence(const SemVer& a, const SemVer& b);

struct PackageRecord {
    std::string name;
    SemVer version;
    std::string authors;
    std::string description;
    std::string internal_name;
};

// The default window icon: PNG images of several sizes, largest last.
struct IconImage {
    unsigned size = 0;
    std::string png;
};
struct IconGroup {
    std::vector<IconImage> images;
};

}  // namespace trellis
