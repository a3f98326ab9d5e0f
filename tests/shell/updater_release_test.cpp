#include <gtest/gtest.h>

#include "trellis/plugins/updater/release.hpp"

namespace updater = trellis::plugins::updater;

namespace {

TEST(UpdaterVersionTest, OffersOnlyNewerReleasesThanTheHost) {
    const trellis::SemVer current{0, 16, 8};
    struct Case {
        const char* version;
        const char* outcome;  // "newer", "not newer" or the start of the error
    };
    const Case cases[] = {
        {"0.16.9", "newer"},
        {"0.17.0", "newer"},
        {"1.0.0", "newer"},
        {"0.16.10", "newer"},
        {"0.17.0-beta.1", "newer"},
        {"v0.17.0", "newer"},
        {"0.16.8", "not newer"},
        {"0.16.8+build.7", "not newer"},
        {"0.16.8-rc.1", "not newer"},
        {"0.16.7", "not newer"},
        {"0.9.99", "not newer"},
        {"garbage", "the release's version \"garbage\" is not a semantic version"},
        {"0.17", "the release's version \"0.17\" is not a semantic version"},
        {"vv0.17.0", "the release's version \"vv0.17.0\" is not a semantic version"},
        {"", "the release's version \"\" is not a semantic version"},
    };
    for (const auto& c : cases) {
        auto version = updater::parse_release_version(c.version);
        std::string outcome = !version ? version.error().message
                              : trellis::compare_precedence(*version, current) > 0 ? "newer"
                                                                                   : "not newer";
        EXPECT_EQ(outcome, c.outcome) << c.version;
    }
}

TEST(UpdaterVersionTest, PreReleasesFollowPrecedenceRules) {
    const char* ascending[] = {"1.0.0-alpha",      "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta",
                               "1.0.0-beta.2",     "1.0.0-beta.11", "1.0.0-rc.1",       "1.0.0",
                               "1.0.1",            "1.1.0",         "2.0.0"};
    for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
        auto lower = trellis::parse_semver(ascending[i]), higher = trellis::parse_semver(ascending[i + 1]);
        ASSERT_TRUE(lower && higher);
        EXPECT_TRUE(trellis::compare_precedence(*lower, *higher) < 0) << ascending[i] << " < " << ascending[i + 1];
        EXPECT_TRUE(trellis::compare_precedence(*higher, *lower) > 0) << ascending[i + 1] << " > " << ascending[i];
        EXPECT_TRUE(trellis::compare_precedence(*lower, *lower) == 0) << ascending[i];
    }
}

TEST(UpdaterVersionTest, TheSignedCommentMustNameTheOfferedVersionAndNoOther) {
    const trellis::SemVer offered{0, 17, 0};
    struct Case {
        const char* comment;
        const char* error;  // empty: bound
    };
    const Case cases[] = {
        {"version:0.17.0", ""},
        {"mondrevix version:0.17.0", ""},
        {"mondrevix\tversion:v0.17.0 linux-x86_64", ""},
        {"mondrevix 0.17.0", "the signature's trusted comment names no version (it must hold \"version:0.17.0\")"},
        {"timestamp:1765000000\tfile:installer\thashed", "the signature's trusted comment names no version"},
        {"mondrevix-version:0.17.0", "the signature's trusted comment names no version"},
        {"", "the signature's trusted comment names no version"},
        {"mondrevix version:0.15.0", "the signature is for version 0.15.0, not 0.17.0"},
        {"version:99.0.0", "the signature is for version 99.0.0, not 0.17.0"},
        {"version:0.17.0-rc.1", "the signature is for version 0.17.0-rc.1, not 0.17.0"},
        {"version:0.17.0+build.2", "the signature is for version 0.17.0+build.2, not 0.17.0"},
        {"version:0.17", "the signature is for version 0.17, not 0.17.0"},
        {"version:", "the signature is for version , not 0.17.0"},
        {"version:0.17.0 version:0.15.0", "the signature's trusted comment names more than one version"},
        {"version:0.17.0 version:0.17.0", "the signature's trusted comment names more than one version"},
    };
    for (const auto& c : cases) {
        auto bound = updater::check_signed_version(c.comment, offered);
        std::string error = bound ? "" : bound.error().message;
        EXPECT_TRUE(*c.error ? error.starts_with(c.error) : error.empty()) << c.comment << ": " << error;
    }
}

TEST(UpdaterReleaseTest, ReadsTheDocumentAndRefusesIncompleteOnes) {
    const std::string good = R"({"version":"0.17.0","notes":"Fixes","pub_date":"2026-12-01T10:00:00Z",
        "platforms":{"windows-x86_64":{"url":"https://x/w.exe","signature":"w"},
                     "linux-x86_64":{"url":"https://x/l","signature":"sig"}}})";
    auto release = updater::read_release(good);
    ASSERT_TRUE(release) << release.error().message;
    EXPECT_EQ(release->version, "0.17.0");
    EXPECT_EQ(release->semver, (trellis::SemVer{0, 17, 0}));
    EXPECT_EQ(release->notes, "Fixes");
    EXPECT_EQ(release->pub_date, "2026-12-01T10:00:00Z");
    EXPECT_EQ(release->url, "https://x/l");
    EXPECT_EQ(release->signature, "sig");
    EXPECT_EQ(release->raw, nlohmann::json::parse(good));

    struct Case {
        const char* document;
        const char* error;
    };
    const Case cases[] = {
        {"not json", "the release document is not JSON"},
        {"", "the release document is not JSON"},
        {R"(["0.17.0"])", "the release document is not a JSON object"},
        {R"({"notes":"","pub_date":"","platforms":{}})", "the release document has no \"version\""},
        {R"({"version":17,"notes":"","pub_date":"","platforms":{}})", "\"version\" in the release document is not a text"},
        {R"({"version":"0.17.0","pub_date":"","platforms":{}})", "the release document has no \"notes\""},
        {R"({"version":"0.17.0","notes":"","platforms":{}})", "the release document has no \"pub_date\""},
        {R"({"version":"0.17.0","notes":"","pub_date":""})", "the release document has no \"platforms\""},
        {R"({"version":"0.17.0","notes":"","pub_date":"","platforms":[]})",
         "the release document's \"platforms\" is not an object"},
        {R"({"version":"x","notes":"","pub_date":"","platforms":{}})", "the release's version \"x\" is not a semantic version"},
        {R"({"version":"0.17.0","notes":"","pub_date":"","platforms":{"windows-x86_64":{"url":"u","signature":"s"}}})",
         "the release has no entry for the platform linux-x86_64"},
        {R"({"version":"0.17.0","notes":"","pub_date":"","platforms":{"linux-x86_64":"u"}})",
         "the release's entry for linux-x86_64 is not an object"},
        {R"({"version":"0.17.0","notes":"","pub_date":"","platforms":{"linux-x86_64":{"signature":"s"}}})",
         "the release's entry for linux-x86_64 has no \"url\""},
        {R"({"version":"0.17.0","notes":"","pub_date":"","platforms":{"linux-x86_64":{"url":"u"}}})",
         "the release's entry for linux-x86_64 has no \"signature\""},
        {R"({"version":"0.17.0","notes":"","pub_date":"","platforms":{"linux-x86_64":{"url":"u","signature":null}}})",
         "\"signature\" in the release's entry for linux-x86_64 is not a text"},
    };
    for (const auto& c : cases) {
        auto result = updater::read_release(c.document);
        ASSERT_FALSE(result) << c.document;
        EXPECT_EQ(result.error().message, c.error) << c.document;
    }
}

}  // namespace
