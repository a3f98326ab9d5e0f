/*
 * Checks a URL against a command scope's "url" globs. Deny entries are matched first, then allow
 * entries, and the URL passes only when no deny glob and at least one allow glob matches. A "url"
 * value that is not a string or does not compile, met before a match, fails the check with
 * "Invalid url scope".
 */
#include "trellis/plugins/opener/url_scope.hpp"

#include <nlohmann/json.hpp>

#include <string>

namespace trellis::plugins::opener {
namespace {

// Whether a "url" pattern of the entries matches; an entry whose pattern does not compile is an error.
Result<bool> any_url_matches(const std::vector<acl::ScopeEntry>& entries, std::string_view url) {
    for (const auto& entry : entries) {
        auto pattern = entry.find("url");
        if (pattern == entry.end()) continue;
        auto glob = pattern->is_string() ? acl::GlobPattern::compile(pattern->get_ref<const std::string&>())
                                         : std::nullopt;
        if (!glob) return Error{"Invalid url scope " + entry.dump()};
        if (glob->matches(url)) return true;
    }
    return false;
}

}  // namespace

Result<void> check_url(const acl::CommandScope& scope, std::string_view url) {
    auto denied = any_url_matches(scope.deny, url);
    if (!denied) return denied.error();
    auto allowed = any_url_matches(scope.allow, url);
    if (!allowed) return allowed.error();
    if (*denied || !*allowed) return Error{"Not allowed to open url " + std::string(url)};
    return {};
}

}  // namespace trellis::plugins::opener
