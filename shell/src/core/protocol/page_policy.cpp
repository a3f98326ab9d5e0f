/*
 * Builds a page's Content-Security-Policy value while rewriting its nonce placeholders. Each
 * script or style placeholder gets its own number from the NonceSource. Those numbers, plus the
 * table's hashes of the matching kind, become extra sources for script-src and style-src.
 * Configured directives are written in their order with the extras added to the matching one, and
 * an extra list not used that way becomes its own directive at the end.
 */
#include "page_policy.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "trellis/fatal.hpp"
#include "trellis/random.hpp"

namespace trellis::protocol {
namespace {

// Replaces each placeholder with a fresh number and returns the numbers in page order.
std::vector<std::uint64_t> fill_nonces(std::string& page, std::string_view placeholder, const NonceSource& next_nonce) {
    std::vector<std::uint64_t> nonces;
    // The search resumes just past the inserted digits, so a replacement is never scanned again.
    for (auto at = page.find(placeholder); at != std::string::npos; at = page.find(placeholder, at)) {
        nonces.push_back(next_nonce());
        std::string number = std::to_string(nonces.back());
        page.replace(at, placeholder.size(), number);
        at += number.size();
    }
    return nonces;
}

// The sources a page adds to one directive: none, or 'self', its nonces and the hashes.
std::vector<std::string> additions(const std::vector<std::uint64_t>& nonces, CspHash::Kind kind,
                                   std::span<const CspHash> global, std::span<const CspHash> own) {
    std::vector<std::string> sources;
    // For example, nonce 42 becomes 'nonce-42'.
    for (auto nonce : nonces) sources.push_back("'nonce-" + std::to_string(nonce) + "'");
    for (auto list : {global, own})
        for (const auto& hash : list)
            if (hash.kind == kind) sources.emplace_back(hash.source);
    // 'self' is prepended only when something is added, so a page with no nonces and no matching
    // hashes adds nothing to that directive.
    if (!sources.empty()) sources.insert(sources.begin(), "'self'");
    return sources;
}

struct Extension {
    std::string_view name;
    std::vector<std::string> sources;
};

void append_directive(std::string& policy, std::string_view name, const std::vector<std::string>& sources,
                      const std::vector<std::string>& extra) {
    if (!policy.empty()) policy += "; ";
    policy += name;
    // Configured sources are copied as given, repeats among them included; only the extras are
    // de-duplicated.
    for (const auto& source : sources) (policy += ' ') += source;
    // An added source already listed is not repeated.
    for (std::size_t i = 0; i < extra.size(); ++i) {
        const auto& source = extra[i];
        auto listed = [&](auto first, auto last) { return std::find(first, last, source) != last; };
        // An extra is skipped if the configured sources or an earlier extra already hold it.
        if (listed(sources.begin(), sources.end()) || listed(extra.begin(), extra.begin() + static_cast<long>(i)))
            continue;
        (policy += ' ') += source;
    }
}

}  // namespace

// Fills all 8 bytes of the value from the system's random source, and a failed read ends the
// process through fatal.
std::uint64_t random_nonce() {
    std::uint64_t value = 0;
    if (!random_bytes({reinterpret_cast<unsigned char*>(&value), sizeof value}))
        fatal("the system's random source failed");
    return value;
}

std::string page_policy(const PolicyDirectives& configured, std::span<const CspHash> global,
                        std::span<const CspHash> own, std::string& page, const NonceSource& next_nonce) {
    auto script_nonces = fill_nonces(page, script_nonce_placeholder, next_nonce);
    auto style_nonces = fill_nonces(page, style_nonce_placeholder, next_nonce);
    std::array<Extension, 2> extensions = {{
        {"script-src", additions(script_nonces, CspHash::Kind::Script, global, own)},
        {"style-src", additions(style_nonces, CspHash::Kind::Style, global, own)},
    }};
    // The static empty vector gives the conditional below an lvalue to bind the reference to.
    static const std::vector<std::string> nothing;
    std::string policy;
    for (const auto& directive : configured) {
        auto extension = std::find_if(extensions.begin(), extensions.end(),
                                      [&](const Extension& e) { return e.name == directive.name; });
        append_directive(policy, directive.name, directive.sources,
                         extension == extensions.end() ? nothing : extension->sources);
        // Clearing marks the extras as used, so the closing loop does not write them again. A
        // second configured directive of the same name then gets none.
        if (extension != extensions.end()) extension->sources.clear();
    }
    // A directive the policy lacks comes last, script before style.
    for (const auto& extension : extensions)
        if (!extension.sources.empty()) append_directive(policy, extension.name, nothing, extension.sources);
    return policy;
}

}  // namespace trellis::protocol
