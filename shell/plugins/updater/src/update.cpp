#include "trellis/plugins/updater/update.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace trellis::plugins::updater {
namespace {

Error refused(const Error& why) { return Error{"the update was refused: " + why.message}; }

// The release's signature, when the key signed its trusted comment and that comment names the
// version the release offers: an older release's signed file offered as a newer one is refused
// here, before anything is fetched or run.
Result<Signature> signature_for(const Settings& settings, const Release& release) {
    auto signature = parse_signature(release.signature);
    if (!signature) return signature.error();
    if (auto comment = verify_comment(settings.pubkey, *signature); !comment) return refused(comment.error());
    if (auto version = check_signed_version(signature->trusted_comment, release.semver); !version)
        return refused(version.error());
    return signature;
}

Result<void> check_signature(const Settings& settings, const Release& release, const std::filesystem::path& file) {
    auto signature = signature_for(settings, release);
    if (!signature) return signature.error();
    if (auto verified = verify_file(settings.pubkey, *signature, file); !verified) return refused(verified.error());
    return {};
}

// posix_spawn's attribute and file-action objects, destroyed on every road out.
struct SpawnSetup {
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_t actions;
    SpawnSetup() {
        posix_spawnattr_init(&attributes);
        posix_spawn_file_actions_init(&actions);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
};

}  // namespace

Result<Settings> read_settings(const nlohmann::json& config) {
    if (!config.is_object()) return Error{"the updater has no settings"};
    auto endpoints = config.find("endpoints");
    if (endpoints == config.end() || !endpoints->is_array() || endpoints->size() != 1 || !endpoints->front().is_string())
        return Error{"the updater's \"endpoints\" is not a list of one address"};
    auto pubkey = config.find("pubkey");
    if (pubkey == config.end() || !pubkey->is_string()) return Error{"the updater has no \"pubkey\""};
    auto key = parse_public_key(pubkey->get<std::string>());
    if (!key) return key.error();
    return Settings{endpoints->front().get<std::string>(), *key};
}

Result<std::optional<Release>> check(const Settings& settings, const SemVer& current, const TransferLimits& limits) {
    auto document = fetch_document(settings.endpoint, limits);
    if (!document) return document.error();
    auto release = read_release(*document);
    if (!release) return release.error();
    if (!is_newer(*release, current)) return std::optional<Release>();
    return std::optional<Release>(std::move(*release));
}

Result<DownloadedFile> download_verified(const Settings& settings, const Release& release,
                                         const DownloadEvents& events, const TransferLimits& limits) {
    // A signature that cannot be read, or is not for this release, fails before anything is fetched.
    if (auto signature = signature_for(settings, release); !signature) return signature.error();
    auto file = download(release.url, events, limits);
    if (!file) return file.error();
    if (auto verified = check_signature(settings, release, file->file); !verified) return verified.error();
    return file;
}

Result<void> prepare_installer(const Settings& settings, const Release& release, const DownloadedFile& file) {
    if (auto verified = check_signature(settings, release, file.file); !verified) return verified;
    if (::chmod(file.file.c_str(), 0700) != 0)
        return Error{"the installer could not be made executable: " + std::string(std::strerror(errno))};
    return {};
}

Result<void> start_installer(DownloadedFile file) {
    SpawnSetup setup;
    // Its own session, so it outlives this process; standard input from nowhere; no descriptor
    // of this process but the standard output and error.
    posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSID);
    posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);
    std::string program = file.file.string();
    char* argv[] = {program.data(), nullptr};
    pid_t pid = 0;
    if (int error = posix_spawn(&pid, program.c_str(), &setup.actions, &setup.attributes, argv, environ); error != 0)
        return Error{"the installer could not be started: " + std::string(std::strerror(error))};
    file.folder.release();
    return {};
}

}  // namespace trellis::plugins::updater
