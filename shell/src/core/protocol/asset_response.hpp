#pragma once
// The answer to a request of the web view to the app's own origin.

#include <optional>
#include <string>
#include <string_view>

#include "page_policy.hpp"
#include "trellis/assets.hpp"

namespace trellis::protocol {

struct AssetResponse {
    int status = 200;
    std::string content_type;
    std::optional<std::string> policy;  // the Content-Security-Policy header, for pages and SVG
    std::string body;                   // a fresh buffer, decompressed for this request
};

// Resolves the request URL in the table, decompresses the file and adds the page policy for
// pages and SVG documents. Fallbacks are logged at debug level; a table without "/index.html" or a corrupt entry
// answers 500 with the error's text and logs an error. Safe from any thread.
AssetResponse serve_asset(const AssetSet& assets, const PolicyDirectives& configured_policy, std::string_view url,
                          const NonceSource& next_nonce = random_nonce);

}  // namespace trellis::protocol
