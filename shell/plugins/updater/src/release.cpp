/*
 * Reads a JSON release document for one platform into a Release, tells whether its version is
 * newer than the running one, and checks that a signature's trusted comment names exactly the
 * offered version. read_release requires text "version", "notes" and "pub_date", a semantic
 * version with an optional leading "v", and a "platforms" object whose entry for the platform
 * holds text "url" and "signature". The parsed document is kept whole in raw.
 */
#include "trellis/plugins/updater/release.hpp"

#include <algorithm>

namespace trellis::plugins::updater {
namespace {

Result<std::string> text_member(const nlohmann::json& object, const char* name, std::string_view where) {
    auto member = object.find(name);
    if (member == object.end()) return Error{std::string(where) + " has no \"" + name + "\""};
    if (!member->is_string()) return Error{"\"" + std::string(name) + "\" in " + std::string(where) + " is not a text"};
    return member->get<std::string>();
}

}  // namespace

Result<SemVer> parse_release_version(std::string_view text) {
    // "v1.2.3" and "1.2.3" both parse; only a single leading "v" is dropped.
    std::string_view bare = text.starts_with('v') ? text.substr(1) : text;
    if (auto version = parse_semver(bare)) return *version;
    return Error{"the release's version \"" + std::string(text) + "\" is not a semantic version"};
}

Result<Release> read_release(std::string_view document, std::string_view platform) {
    Release release;
    // Parsing without exceptions: malformed input yields a discarded value instead of throwing.
    release.raw = nlohmann::json::parse(document, nullptr, false);
    if (release.raw.is_discarded()) return Error{"the release document is not JSON"};
    if (!release.raw.is_object()) return Error{"the release document is not a JSON object"};
    constexpr std::string_view where = "the release document";
    std::string* texts[] = {&release.version, &release.notes, &release.pub_date};
    const char* names[] = {"version", "notes", "pub_date"};
    // The three members are filled in order; the first missing or non-text one ends the read with
    // its error.
    for (std::size_t i = 0; i < 3; ++i) {
        auto value = text_member(release.raw, names[i], where);
        if (!value) return value.error();
        *texts[i] = std::move(*value);
    }
    auto version = parse_release_version(release.version);
    if (!version) return version.error();
    release.semver = std::move(*version);

    auto platforms = release.raw.find("platforms");
    if (platforms == release.raw.end()) return Error{"the release document has no \"platforms\""};
    if (!platforms->is_object()) return Error{"the release document's \"platforms\" is not an object"};
    // Only the requested platform's entry is looked at; others may be malformed without harm.
    auto entry = platforms->find(std::string(platform));
    if (entry == platforms->end()) return Error{"the release has no entry for the platform " + std::string(platform)};
    if (!entry->is_object()) return Error{"the release's entry for " + std::string(platform) + " is not an object"};
    const std::string entry_name = "the release's entry for " + std::string(platform);
    auto url = text_member(*entry, "url", entry_name);
    if (!url) return url.error();
    auto signature = text_member(*entry, "signature", entry_name);
    if (!signature) return signature.error();
    release.url = std::move(*url);
    release.signature = std::move(*signature);
    return release;
}

bool is_newer(const Release& release, const SemVer& current) {
    // Equal or lower precedence is not newer, so the same version is never offered again.
    return compare_precedence(release.semver, current) > 0;
}

Result<void> check_signed_version(std::string_view trusted_comment, const SemVer& offered) {
    const std::string wanted = std::string(signed_version_prefix) + to_string(offered);
    std::optional<std::string_view> named;
    // Splits on spaces and tabs; empty words from repeated separators fail the prefix test and are
    // skipped. A word is the prefix followed by the version, and a "v" after the prefix is
    // accepted since parse_release_version drops it.
    for (std::size_t at = 0; at < trusted_comment.size();) {
        const std::size_t end = std::min(trusted_comment.find_first_of(" \t", at), trusted_comment.size());
        const std::string_view word = trusted_comment.substr(at, end - at);
        // Steps past the separator; after the last word this passes the size and ends the loop.
        at = end + 1;
        if (!word.starts_with(signed_version_prefix)) continue;
        // Two version words are refused even when both name the same version.
        if (named) return Error{"the signature's trusted comment names more than one version"};
        named = word.substr(signed_version_prefix.size());
    }
    if (!named) return Error{"the signature's trusted comment names no version (it must hold \"" + wanted + "\")"};
    auto version = parse_release_version(*named);
    if (!version || !(*version == offered))
        return Error{"the signature is for version " + std::string(*named) + ", not " + to_string(offered)};
    return {};
}

}  // namespace trellis::plugins::updater
