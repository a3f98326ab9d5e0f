#pragma once
// The release document at the updater's endpoint, and whether it offers a newer version.
// Plain functions over values, safe from any thread.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "trellis/config.hpp"
#include "trellis/result.hpp"

namespace trellis::plugins::updater {

// The platform key under which a release lists this build's installer.
inline constexpr std::string_view platform_key = "linux-x86_64";

struct Release {
    std::string version;  // as the document writes it
    SemVer semver;
    std::string notes;
    std::string pub_date;
    std::string url;        // of this platform's installer
    std::string signature;  // its minisign signature text
    nlohmann::json raw;     // the whole document
};

// Reads "version", "notes", "pub_date" and the entry of `platform` in "platforms" ("url",
// "signature"); every one must be there as a text.
Result<Release> read_release(std::string_view document, std::string_view platform = platform_key);

// A version as a release writes it: a semantic version, optionally after one "v".
Result<SemVer> parse_release_version(std::string_view text);

// Whether the release is newer than `current`.
bool is_newer(const Release& release, const SemVer& current);

// The word of a signature's trusted comment that names the version it signs, for example
// "version:0.17.0" in "mondrevix version:0.17.0".
inline constexpr std::string_view signed_version_prefix = "version:";

// Whether a (verified) trusted comment names `offered` and no other version: among its words,
// split at spaces and tabs, exactly one begins with "version:", and the rest of that word is the
// same semantic version (a leading "v" allowed).
Result<void> check_signed_version(std::string_view trusted_comment, const SemVer& offered);

}  // namespace trellis::plugins::updater
