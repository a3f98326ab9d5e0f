#pragma once
// Which asset answers a request of the web view: the path of the URL, decoded, turned into a
// table key, with the fallbacks that let a client-side route show the application.

#include <string>
#include <string_view>
#include <vector>

#include "trellis/assets.hpp"

namespace trellis::protocol {

struct Resolution {
    const Asset* asset = nullptr;  // null when even "/index.html" is missing
    std::vector<std::string> missed;  // the keys looked up in vain, in order
};

// `url` is the whole request URL ("trellis://localhost/assets/app.js?v=1#top"). The result is
// always an entry of `assets` or nothing: "." and ".." segments stay in the key and match no key.
Resolution resolve_request(const AssetSet& assets, std::string_view url);

}  // namespace trellis::protocol
