/*
 * Assembles the manifest the host runs with: the built-in configuration and its parsed page
 * policy, the assets, the window icons from the compiled resource bundle, the package record and
 * the access control. A missing icon only logs a warning, and the manifest then has no default
 * icon. A version that does not parse, or a capability that does not resolve, throws instead.
 */
#include <gio/gio.h>

#include <array>
#include <stdexcept>
#include <nlohmann/json.hpp>

#include "host.hpp"
#include "manifest/capability.hpp"
#include "manifest/config.hpp"
#include "manifest/version.hpp"
#include "trellis/glib/error.hpp"
#include "trellis/log.hpp"

namespace app_lib {
namespace {

constexpr std::array<unsigned, 6> icon_sizes = {16, 24, 32, 48, 64, 256};

// The window icons compiled into the program as a resource bundle.
trellis::Result<trellis::IconGroup> load_icon_group() {
    trellis::IconGroup group;
    for (unsigned size : icon_sizes) {
        // For example, "/dev/mondrevix/desktop/icons/window-16.png" for size 16.
        std::string path = "/dev/mondrevix/desktop/icons/window-" + std::to_string(size) + ".png";
        trellis::glib::GErrorPtr error;
        trellis::glib::GBytesPtr bytes(g_resources_lookup_data(path.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, error.out()));
        // One missing size fails the whole group, so no default icon is set.
        if (!bytes) return trellis::glib::to_error(error, "no data");
        gsize length = 0;
        const auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &length));
        group.images.push_back({size, std::string(data, length)});
    }
    return group;
}

trellis::PackageRecord package_record() {
    auto parsed = trellis::parse_semver(version);
    // The version is built in, so this throws only when that text is not a valid semver.
    if (!parsed) throw std::logic_error("called `Result::unwrap()` on an `Err` value");
    return trellis::PackageRecord{
        .name = "Mondrevix",
        .version = *parsed,
        .authors = "you",
        .description = "A Mondrevix",
        .internal_name = "app",
    };
}

trellis::acl::Acl access_control(std::vector<trellis::acl::PermissionCatalogue> plugin_catalogues) {
    trellis::acl::Acl acl;
    // Core catalogues go in first. Because emplace keeps an existing key, a plug-in catalogue with
    // the same key is not added.
    for (auto& catalogue : trellis::acl::core_catalogues()) acl.catalogues.emplace(catalogue.key, std::move(catalogue));
    for (auto& catalogue : plugin_catalogues) acl.catalogues.emplace(catalogue.key, std::move(catalogue));
    auto grants = trellis::acl::resolve(acl.catalogues, MainCapability());
    if (!grants) throw std::runtime_error("failed to resolve the capability of window main: " + grants.error().message);
    acl.grants = std::move(grants.value());
    return acl;
}

}  // namespace

trellis::AppManifest build_generated_context(trellis::AssetSet assets,
                                             std::vector<trellis::acl::PermissionCatalogue> plugin_catalogues) {
    trellis::AppManifest manifest;
    manifest.config = built_in_config();
    manifest.page_policy = trellis::parse_policy(manifest.config.security.csp);
    manifest.assets = std::move(assets);
    if (auto icon = load_icon_group())
        manifest.default_icon = std::move(icon.value());
    else
        trellis::log::warn("trellis",
                           "failed to load the default window icon from the application icon resource: " +
                               icon.error().message);
    manifest.package = package_record();
    manifest.acl = access_control(std::move(plugin_catalogues));
    return manifest;
}

}  // namespace app_lib
