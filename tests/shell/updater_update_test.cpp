/*
 * Tests the updater's settings reader, its release check and its verified download against canned
 * HTTP servers and locally made minisign keys. check and download_verified both take the result of
 * read_settings, and download_verified also takes a release parsed by read_release. The check
 * cases show that only a strictly newer version is offered, and the download cases show that a
 * signature whose trusted comment does not name the offered version is refused before any fetch.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "canned_http_server.hpp"
#include "minisign_tool.hpp"
#include "trellis/plugins/updater/update.hpp"

namespace updater = trellis::plugins::updater;
namespace fs = std::filesystem;

namespace {

// A throwaway minisign public key, base64 of its file's text as the configuration holds it.
constexpr const char* key_config =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgNUMyNkEzMzcxRkVGRjQwNgpSV1FHOU84Zk42TW1YRTZBdStlOUVO"
    "OTNGNDVaeFV0aDBLQmYzRkVEVmV0blI2d1pidFdMRTloUgo=";

// Besides the settings, covers how a key id prints: the key in key_config must print as
// 5C26A3371FEFF406, and the expected text for the byte list below reads the bytes last-first, 03
// C6 5E 75 17 F8 1F 00, without the leading zero.
TEST(UpdaterSettingsTest, ReadsOneEndpointAndAMinisignKey) {
    auto settings = updater::read_settings({{"endpoints", {"https://x/releases/latest.json"}}, {"pubkey", key_config}});
    ASSERT_TRUE(settings) << settings.error().message;
    EXPECT_EQ(settings->endpoint, "https://x/releases/latest.json");
    EXPECT_EQ(updater::key_id_text(settings->pubkey.key_id), "5C26A3371FEFF406");
    // The tool prints the id as a number: no leading zeros.
    EXPECT_EQ(updater::key_id_text({0x00, 0x1F, 0xF8, 0x17, 0x75, 0x5E, 0xC6, 0x03}), "3C65E7517F81F00");
    // An empty id still prints one digit, as the number zero would.
    EXPECT_EQ(updater::key_id_text({}), "0");

    struct Case {
        nlohmann::json config;
        const char* error;
    };
    // Each bad configuration is rejected with the message for its failing rule: no object at all,
    // an endpoints value that is absent, holds two addresses or is a bare string, a missing
    // pubkey, or a pubkey that does not decode.
    const Case cases[] = {
        {nullptr, "the updater has no settings"},
        {{{"pubkey", key_config}}, "the updater's \"endpoints\" is not a list of one address"},
        {{{"endpoints", {"https://a", "https://b"}}, {"pubkey", key_config}},
         "the updater's \"endpoints\" is not a list of one address"},
        {{{"endpoints", "https://a"}, {"pubkey", key_config}}, "the updater's \"endpoints\" is not a list of one address"},
        {{{"endpoints", {"https://a"}}}, "the updater has no \"pubkey\""},
        {{{"endpoints", {"https://a"}}, {"pubkey", "not a key"}}, "the public key is not valid base64"},
    };
    for (const auto& c : cases) {
        auto result = updater::read_settings(c.config);
        ASSERT_FALSE(result) << c.config;
        EXPECT_EQ(result.error().message, c.error) << c.config;
    }
}

TEST(UpdaterCheckTest, AnswersOnlyANewerReleaseAndRejectsBrokenDocuments) {
    // The documents differ only in their version, so each path tests just the comparison against
    // the running 0.16.8.
    auto document = [](const std::string& version) {
        return CannedHttpServer::ok(R"({"version":")" + version +
                                    R"(","notes":"n","pub_date":"d","platforms":{"linux-x86_64":{"url":"https://x/i","signature":"s"}}})");
    };
    CannedHttpServer server;
    server.serve({
        {"/newer", document("0.16.9")},
        {"/same", document("0.16.8")},
        {"/older", document("0.16.7")},
        {"/broken", CannedHttpServer::ok("<html>")},
    });
    struct Case {
        const char* path;
        std::string outcome;  // the offered version, "none", or the error
    };
    // /missing is not served, so the server answers 404 and the message carries the full URL that
    // was asked for.
    const Case cases[] = {
        {"/newer", "0.16.9"},
        {"/same", "none"},
        {"/older", "none"},
        {"/broken", "the release document is not JSON"},
        {"/missing", server.url("/missing") + " answered with HTTP status 404"},
    };
    for (const auto& c : cases) {
        // Settings are read per case because the one endpoint is the case's own path.
        auto settings = updater::read_settings({{"endpoints", {server.url(c.path)}}, {"pubkey", key_config}});
        ASSERT_TRUE(settings);
        auto found = updater::check(*settings, {0, 16, 8});
        // check yields an error, an empty optional when nothing newer exists, or the offered
        // release; the three collapse into one string to compare.
        std::string outcome = !found ? found.error().message : *found ? (*found)->version : "none";
        EXPECT_EQ(outcome, c.outcome) << c.path;
    }
}

// A release offered as version 0.17.0: an older release's file, signed for its own version, or a
// file whose signed comment names no version, is refused before anything is fetched.
TEST(UpdaterDownloadVerifiedTest, TheSignedCommentMustNameTheOfferedVersion) {
    // The process id keeps the folder apart from other runs of this test at the same time; an
    // ASSERT failing below leaves the folder behind, since removal is the last step.
    const fs::path folder = fs::temp_directory_path() / ("updater-version-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    minisign_tool::make_key(folder, "own");
    const std::string installer = "#!/bin/sh\necho installed\n";
    minisign_tool::write_text(folder / "installer", installer);
    const std::pair<const char*, const char*> comments[] = {
        {"current", "mondrevix version:0.17.0"}, {"older", "mondrevix version:0.15.0"}, {"unnamed", "mondrevix 0.17.0"}};
    for (const auto& [name, comment] : comments)
        minisign_tool::sign(folder, "own", folder / "installer", folder / (std::string(name) + ".sig"), comment);
    // The configuration holds the public key file's whole text in base64, so the freshly made
    // own.pub is encoded the same way as key_config.
    auto settings = updater::read_settings(
        {{"endpoints", {"https://x/latest.json"}}, {"pubkey", minisign_tool::base64(minisign_tool::read_text(folder / "own.pub"))}});
    ASSERT_TRUE(settings) << settings.error().message;
    CannedHttpServer server;
    server.serve({{"/installer", CannedHttpServer::ok(installer)}});

    struct Case {
        const char* signature;
        const char* path;   // a refusal names a path the server does not have: fetching it would fail otherwise
        std::string error;  // empty: downloaded and verified
    };
    const Case cases[] = {
        {"current", "/installer", ""},
        {"older", "/not-fetched", "the update was refused: the signature is for version 0.15.0, not 0.17.0"},
        {"unnamed", "/not-fetched",
         "the update was refused: the signature's trusted comment names no version (it must hold \"version:0.17.0\")"},
    };
    for (const auto& c : cases) {
        const nlohmann::json document = {
            {"version", "0.17.0"}, {"notes", ""}, {"pub_date", ""},
            {"platforms", {{"linux-x86_64", {{"url", server.url(c.path)},
                                             {"signature", minisign_tool::read_text(folder / (std::string(c.signature) + ".sig"))}}}}}};
        auto release = updater::read_release(document.dump());
        ASSERT_TRUE(release) << release.error().message;
        // All three signatures cover the same installer with the same key, so only the trusted
        // comment separates success from refusal.
        auto file = updater::download_verified(*settings, *release, {});
        EXPECT_EQ(file ? "" : file.error().message, c.error) << c.signature;
        if (file) {
            EXPECT_EQ(minisign_tool::read_text(file->file), installer);
        }
    }
    fs::remove_all(folder);
}

}  // namespace
