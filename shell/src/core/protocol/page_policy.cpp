#include "page_policy.hpp"


#include <algorithm>
#include <utility>
#include <vector>

#include "trellis/fatal.hpp"
#include "trellis/random.hpp"

namespace trellis::protocol {
namespace {

using Sources = std::vector<std::string>;
using Directives = std::vector<std::pair<std::string, Sources>>;

constexpr std::string_view blanks = " \t\n\f\r";

// The directives in their order; a repeated directive is ignored, as browsers ignore it.
Directives parse(std::string_view policy) {
    Directives directives;
    while (!policy.empty()) {
        std::string_view text = policy.substr(0, policy.find(';'));
        policy.remove_prefix(std::min(policy.size(), text.size() + 1));
        Sources tokens;
        while (true) {
            auto start = text.find_first_not_of(blanks);
            if (start == std::string_view::npos) break;
            auto end = std::min(text.find_first_of(blanks, start), text.size());
            tokens.emplace_back(text.substr(start, end - start));
            text.remove_prefix(end);
        }
        if (tokens.empty()) continue;
        std::string name = std::move(tokens.front());
        tokens.erase(tokens.begin());
        auto same_name = [&](const auto& directive) { return directive.first == name; };
        if (std::none_of(directives.begin(), directives.end(), same_name))
            directives.emplace_back(std::move(name), std::move(tokens));
    }
    return directives;
}

std::string serialize(const Directives& directives) {
    std::string policy;
    for (const auto& [name, sources] : directives) {
        if (!policy.empty()) policy += "; ";
        policy += name;
        for (const auto& source : sources) policy += " " + source;
    }
    return policy;
}

// Replaces each placeholder with a fresh number and returns the numbers in page order.
std::vector<std::uint64_t> fill_nonces(std::string& page, std::string_view placeholder, const NonceSource& next_nonce) {
    std::vector<std::uint64_t> nonces;
    for (auto at = page.find(placeholder); at != std::string::npos; at = page.find(placeholder, at)) {
        nonces.push_back(next_nonce());
        std::string number = std::to_string(nonces.back());
        page.replace(at, placeholder.size(), number);
        at += number.size();
    }
    return nonces;
}

void extend(Directives& directives, std::string_view name, const std::vector<std::uint64_t>& nonces,
            const std::vector<std::string_view>& hashes) {
    if (nonces.empty() && hashes.empty()) return;
    auto it = std::find_if(directives.begin(), directives.end(), [&](const auto& d) { return d.first == name; });
    if (it == directives.end()) it = directives.insert(directives.end(), {std::string(name), {}});
    Sources& sources = it->second;
    auto add = [&](std::string source) {
        if (std::find(sources.begin(), sources.end(), source) == sources.end()) sources.push_back(std::move(source));
    };
    add("'self'");
    for (auto nonce : nonces) add("'nonce-" + std::to_string(nonce) + "'");
    for (auto hash : hashes) add(std::string(hash));
}

std::vector<std::string_view> hashes_of(CspHash::Kind kind, std::span<const CspHash> global, std::span<const CspHash> own) {
    std::vector<std::string_view> sources;
    for (auto list : {global, own})
        for (const auto& hash : list)
            if (hash.kind == kind) sources.push_back(hash.source);
    return sources;
}

}  // namespace

std::uint64_t random_nonce() {
    std::uint64_t value = 0;
    if (!random_bytes({reinterpret_cast<unsigned char*>(&value), sizeof value}))
        fatal("the system's random source failed");
    return value;
}

std::string page_policy(std::string_view configured, std::span<const CspHash> global, std::span<const CspHash> own,
                        std::string& page, const NonceSource& next_nonce) {
    Directives directives = parse(configured);
    auto script_nonces = fill_nonces(page, script_nonce_placeholder, next_nonce);
    auto style_nonces = fill_nonces(page, style_nonce_placeholder, next_nonce);
    extend(directives, "script-src", script_nonces, hashes_of(CspHash::Kind::Script, global, own));
    extend(directives, "style-src", style_nonces, hashes_of(CspHash::Kind::Style, global, own));
    return serialize(directives);
}

}  // namespace trellis::protocol
