/*
 * Builds the host's fixed configuration: the main window's size, title and background, the build
 * and bundle paths, the "mondrevix" deep-link scheme, and the updater's endpoint and key. It also
 * assembles a content security policy from the deployment's hosts. content_security_policy joins
 * the directives, and built_in_config stores the result as security.csp, which the manifest parses
 * later.
 */
#include <nlohmann/json.hpp>
#include "config.hpp"

#include "manifest/deployment.hpp"
#include "manifest/identifier.hpp"
#include "manifest/version.hpp"

namespace app_lib {

std::string content_security_policy() {
    const std::string auth = deployment::auth_domain;
    // The auth domain is allowed only through its subdomains, over https and wss.
    const std::string directives[] = {
        "default-src 'self'",
        "frame-src http://127.0.0.1:*",
        "connect-src 'self' ipc: http://ipc.localhost http://127.0.0.1:* https://*." + auth + " wss://*." + auth +
            " https://" + deployment::web_origin + " https://" + deployment::analytics_host,
        "script-src 'self' 'wasm-unsafe-eval'",
        "style-src 'self' 'unsafe-inline'",
        "img-src 'self' data: blob: https:",
        "media-src 'self' blob:",
        "font-src 'self' data:",
    };
    std::string policy;
    for (const auto& directive : directives) {
        // The separator goes before every directive except the first, so the policy has no
        // trailing "; ".
        if (!policy.empty()) policy += "; ";
        policy += directive;
    }
    return policy;
}

trellis::BuiltInConfig built_in_config() {
    trellis::BuiltInConfig config;
    config.product_name = "Mondrevix";
    config.version = version;
    config.identifier = app_identifier;
    config.windows.push_back(trellis::WindowConfig{
        .label = "main",
        .url = "index.html",
        .width = 1280,
        .height = 820,
        .title = "Mondrevix",
        .background_color = trellis::Rgba{12, 10, 26, 255},
    });
    config.security.csp = content_security_policy();
    config.build.dev_url = "http://localhost:1420/";
    config.build.frontend_dist = "../../app/dist";
    config.bundle.icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                           "icons/icon.ico"};
    config.bundle.external_bin = {"binaries/mondrevix-agent"};
    config.plugins["deep-link"] = {{"desktop", {{"schemes", {"mondrevix"}}}}};
    config.plugins["updater"] = {
        {"endpoints", {std::string("https://") + deployment::download_host + "/releases/latest.json"}},
        {"pubkey", deployment::updater_pubkey},
    };
    return config;
}

}  // namespace app_lib
