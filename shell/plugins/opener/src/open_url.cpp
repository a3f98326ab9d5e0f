#include "trellis/plugins/opener/open_url.hpp"

#include <algorithm>

#include "launch.hpp"
#include "trellis/plugins/opener/url_scope.hpp"
#include "trellis/url.hpp"

namespace trellis::plugins::opener {

Result<std::string> url_to_open(const acl::CommandScope& scope, std::string_view url) {
    // The parser would drop tabs and line breaks and escape other controls; such text is no
    // link a person meant, so it is refused as it stands.
    const auto control = [](unsigned char c) { return c < 0x20 || c == 0x7f; };
    if (std::any_of(url.begin(), url.end(), control)) return Error{"Not allowed to open url " + std::string(url)};
    auto parsed = parse_url(url);
    if (!parsed) return Error{"Not allowed to open url " + std::string(url)};
    auto href = parsed->href();
    if (auto allowed = check_url(scope, href); !allowed) return allowed.error();
    return href;
}

Result<void> open_url(const acl::CommandScope& scope, std::string_view url) {
    auto href = url_to_open(scope, url);
    if (!href) return href.error();
    return launch_default_handler(*href);
}

}  // namespace trellis::plugins::opener
