/*
 * Builds the web view's answer for a URL on the app's origin. resolve_request picks the asset,
 * falling back as far as index.html, and decompress inflates it into a fresh body. content_type
 * then labels the body, and for HTML or SVG, page_policy rewrites the nonce placeholders in the
 * body and yields the Content-Security-Policy value. A missing index.html or a decoding error
 * becomes a logged 500 with the message as a plain-text body.
 */
#include "asset_response.hpp"

#include "content_type.hpp"
#include "decompress.hpp"
#include "request_path.hpp"
#include "trellis/log.hpp"

namespace trellis::protocol {
namespace {

constexpr std::string_view log_target = "trellis";

// The same text goes to the error log and into the body, so the view shows what was logged.
AssetResponse failure(std::string message) {
    log::error(log_target, message);
    return AssetResponse{.status = 500, .content_type = "text/plain", .policy = std::nullopt, .body = std::move(message)};
}

}  // namespace

AssetResponse serve_asset(const AssetSet& assets, const PolicyDirectives& configured_policy, std::string_view url,
                          const NonceSource& next_nonce) {
    Resolution resolution = resolve_request(assets, url);
    // The level is checked first so the missed-key strings are built only when debug output is on.
    if (log::enabled(log::Level::Debug))
        for (const auto& key : resolution.missed) log::write(log::Level::Debug, log_target, "asset " + key + " not found");
    if (!resolution.asset) return failure("asset not found: index.html");

    const Asset& asset = *resolution.asset;
    auto bytes = decompress(asset);
    if (!bytes) return failure(bytes.error().message);

    AssetResponse response{.status = 200, .content_type = std::string(content_type(asset.key, *bytes)),
                           .policy = std::nullopt, .body = std::move(bytes.value())};
    // Whatever the view renders as a document that can run scripts gets the policy: HTML, not
    // only files named ".html", and SVG.
    if (asset.key.ends_with(".html") || response.content_type == "text/html" ||
        response.content_type == "image/svg+xml") {
        // page_policy edits response.body in place, so it must run after the body is moved into
        // the response.
        std::string policy =
            page_policy(configured_policy, assets.global_hashes, assets.hashes_of_page(asset.key), response.body, next_nonce);
        // An empty policy leaves the header unset instead of sending an empty one.
        if (!policy.empty()) response.policy = std::move(policy);
    }
    return response;
}

}  // namespace trellis::protocol
