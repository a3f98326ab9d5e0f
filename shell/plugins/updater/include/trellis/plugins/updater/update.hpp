#pragma once
// What the updater's commands do, apart from the bridge: read the settings, look for a newer
// release, download it and check its signature, hand the installer over. Every function blocks
// and is safe from any thread.

#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "trellis/config.hpp"
#include "trellis/plugins/updater/minisign.hpp"
#include "trellis/plugins/updater/release.hpp"
#include "trellis/plugins/updater/transfer.hpp"
#include "trellis/result.hpp"

namespace trellis::plugins::updater {

struct Settings {
    std::string endpoint;  // where the release document is
    PublicKey pubkey;      // what every installer must be signed with
};

// The plug-in's configuration: {"endpoints": [one URL], "pubkey": base64 of the key file}.
Result<Settings> read_settings(const nlohmann::json& config);

// The release at the endpoint when it is newer than `current`, else nothing.
Result<std::optional<Release>> check(const Settings& settings, const SemVer& current,
                                     const TransferLimits& limits = {});

// Downloads the release's installer and checks it against the release's signature, whose signed
// trusted comment must name the release's version (check_signed_version); a signature that is
// not the key's or names another version is refused before the download, a file that does not
// verify is removed and never returned.
Result<DownloadedFile> download_verified(const Settings& settings, const Release& release,
                                         const DownloadEvents& events, const TransferLimits& limits = {});

// Checks the file against the release's signature again and makes it executable.
Result<void> prepare_installer(const Settings& settings, const Release& release, const DownloadedFile& file);
// Starts a prepared installer in a session of its own. The caller ends the process on success;
// the folder stays for the installer.
Result<void> start_installer(DownloadedFile file);

}  // namespace trellis::plugins::updater
