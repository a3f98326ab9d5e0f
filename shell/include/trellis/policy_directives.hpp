#pragma once
// The configured page policy as directives. It is read once, when the manifest is built, so that
// serving a page only adds its nonces and hashes.

#include <string>
#include <string_view>
#include <vector>

namespace trellis {

struct PolicyDirective {
    std::string name;
    std::vector<std::string> sources;
    friend bool operator==(const PolicyDirective&, const PolicyDirective&) = default;
};
using PolicyDirectives = std::vector<PolicyDirective>;

// The directives of a policy text ("name source …; …") in their order; a repeated directive is
// ignored, as browsers ignore it. Safe from any thread.
PolicyDirectives parse_policy(std::string_view policy);

}  // namespace trellis
