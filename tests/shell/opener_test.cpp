/*
 * Checks the opener's two entry points: url_to_open, which parses and normalizes a URL and judges
 * the normalized form against a command scope's allow and deny patterns, and item_to_reveal, which
 * turns an absolute path into file URIs for an item and for the folder that shows it. The URL
 * tests run tables of cases through expect_cases, which checks either the exact URL handed on or
 * the exact refusal text. The reveal tests work in a scratch directory that SetUp fills with a
 * spaced folder, a file, a dangling link and a directory link, and that TearDown removes.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <nlohmann/json.hpp>

#include "trellis/plugins/opener/open_url.hpp"
#include "trellis/plugins/opener/permissions.hpp"
#include "trellis/plugins/opener/reveal.hpp"

namespace {

namespace fs = std::filesystem;
using trellis::acl::CommandScope;
using trellis::plugins::opener::item_to_reveal;
using trellis::plugins::opener::url_to_open;

struct UrlCase {
    std::string url;
    std::optional<std::string> opened;  // the URL handed to the desktop, or none when refused
    std::string refused_as = "";         // the text the refusal names, when not `url`
};

// An allowed case must give the normalized URL exactly. A refused case must give "Not allowed to
// open url " followed by refused_as, or by the raw url when refused_as is empty, so each expected
// refusal shows whether the judge quoted the input or its parsed form.
void expect_cases(const CommandScope& scope, const std::vector<UrlCase>& cases) {
    for (const auto& c : cases) {
        auto result = url_to_open(scope, c.url);
        if (c.opened) {
            // The streamed message is only built when the assertion fails, so result.error() is
            // only reached when result holds no value.
            ASSERT_TRUE(result) << c.url << ": " << result.error().message;
            EXPECT_EQ(*result, *c.opened) << c.url;
        } else {
            // Likewise, *result is only evaluated when the assertion fails, that is, when result
            // does hold a URL.
            ASSERT_FALSE(result) << c.url << " was allowed as " << *result;
            EXPECT_EQ(result.error().message,
                      "Not allowed to open url " + (c.refused_as.empty() ? c.url : c.refused_as));
        }
    }
}

// These cases fix what the shipped default lets through: http, https, mailto and tel only. The
// scheme and host are lower-cased, a default port is dropped, dot segments are resolved,
// surrounding spaces are trimmed, and spaces and '>' are escaped, while backticks, semicolons and
// $() pass through unchanged. Relative paths, scheme-less hosts, an empty host and a space in the
// host are refused.
TEST(OpenUrlTest, TheDefaultScopeOpensWebMailAndPhoneLinksOnly) {
    const auto catalogue = trellis::plugins::opener::permissions();
    // Only the permission's allow list is used; this scope has no deny rules.
    const CommandScope scope{.allow = *catalogue.permissions.at("allow-default-urls").scope_allow};
    expect_cases(scope, {
        {"https://mondrevix.dev/docs?a=1#b", "https://mondrevix.dev/docs?a=1#b"},
        {"HTTPS://Mondrevix.DEV", "https://mondrevix.dev/"},
        {"http://127.0.0.1:80/a/../b", "http://127.0.0.1/b"},
        {"  https://mondrevix.dev/ ", "https://mondrevix.dev/"},
        {"mailto:someone@example.com?subject=Hi there", "mailto:someone@example.com?subject=Hi%20there"},
        {"tel:+441234", "tel:+441234"},
        {"https://example.test/?q=`id`;$(id)|x&y>z", "https://example.test/?q=`id`;$(id)|x&y%3Ez"},
        {"file:///etc/passwd", std::nullopt},
        {"FILE:///etc/passwd", std::nullopt, "file:///etc/passwd"},
        {"javascript:alert(1)", std::nullopt},
        {"mondrevix://open", std::nullopt},
        {"ftp://example.com/", std::nullopt},
        {"/docs", std::nullopt},
        {"mondrevix.dev/docs", std::nullopt},
        {"", std::nullopt},
        {"https://", std::nullopt},
        {"https://exa mple.test/", std::nullopt},
    });
}

// The rules see the normalized URL, so escapes, an upper-case host, the default port and
// backslashes all fold into the allowed form. A userinfo part moves the host to another name, and
// a trailing-dot host or another port no longer matches. Deny wins over allow, and dot segments,
// plain or encoded, that resolve into /private/ are refused under their resolved name. Tabs, line
// feeds, other control bytes, DEL and NUL are refused rather than stripped, and the NUL case gives
// its length so the string keeps the bytes after it.
TEST(OpenUrlTest, RulesJudgeTheParsedUrlAndControlsAreRefused) {
    // Each rule is a JSON object keyed by url whose value is a glob; a trailing star covers every
    // path below.
    const CommandScope scope{.allow = {{{"url", "https://trusted.example/*"}}},
                             .deny = {{{"url", "https://trusted.example/private/*"}}}};
    expect_cases(scope, {
        {"https://trusted.example/a", "https://trusted.example/a"},
        {"HTTPS://TRUSTED.example/a", "https://trusted.example/a"},
        {"https://trusted.example:443/a", "https://trusted.example/a"},
        {"https://tr%75sted.example/a", "https://trusted.example/a"},
        {"https:\\\\trusted.example\\a", "https://trusted.example/a"},
        {"https://trusted.example@evil.example/", std::nullopt, "https://trusted.example@evil.example/"},
        {"https://trusted.example:444/a", std::nullopt},
        {"https://trusted.example./a", std::nullopt},
        {"https://trusted.example/private/x", std::nullopt},
        {"https://trusted.example:443/private/x", std::nullopt, "https://trusted.example/private/x"},
        {"https://TRUSTED.example/a/../private/x", std::nullopt, "https://trusted.example/private/x"},
        {"https://trusted.example/%2e%2e/private/x", std::nullopt, "https://trusted.example/private/x"},
        {"https://trusted.example/a\tb", std::nullopt},
        {"https://trusted.example/a\nb", std::nullopt},
        {"https://trusted.example/a\x01", std::nullopt},
        {"https://trusted.example/a\x7f", std::nullopt},
        {std::string("https://trusted.example/a\0b", 27), std::nullopt},
    });
}

// A pattern that is not a string is reported as an invalid scope that quotes the rule as JSON, not
// as a refusal of the URL, so a broken configuration reads differently from a link that is not
// allowed.
TEST(OpenUrlTest, ABadPatternIsAnErrorOfItsOwn) {
    auto result = url_to_open({.allow = {{{"url", 5}}}}, "https://x/");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, R"(Invalid url scope {"url":5})");
}

class RevealTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps two concurrent runs of this binary from sharing one directory.
        dir_ = fs::temp_directory_path() / ("reveal-test-" + std::to_string(::getpid()));
        fs::create_directories(dir_ / "folder with space");
        // This runs after create_directories because canonical needs the path to exist; it
        // resolves any link in the temp path so that uri() matches the resolved paths
        // item_to_reveal reports.
        dir_ = fs::canonical(dir_);
        std::ofstream(dir_ / "folder with space" / "file #1.txt") << "x";
        // The target nowhere is never created, so this link points at nothing.
        fs::create_symlink(dir_ / "nowhere", dir_ / "dangling");
        fs::create_directory_symlink(dir_ / "folder with space", dir_ / "linked");
    }
    void TearDown() override { fs::remove_all(dir_); }
    // Builds an expected file URI under dir_ from an already percent-encoded name; an empty name
    // gives dir_ itself with no trailing slash.
    std::string uri(const std::string& relative) const {
        return "file://" + dir_.string() + (relative.empty() ? "" : "/" + relative);
    }
    fs::path dir_;
};

TEST_F(RevealTest, AnItemThatExistsIsShownInItsFolder) {
    // Expected names are written percent-encoded, with a space as %20 and '#' as %23, because they
    // are compared with URIs.
    const std::string folder = "folder%20with%20space";
    struct Case {
        std::string path;
        std::string item;
        std::string folder;
    };
    // Links in the middle of a path are followed to the real folder, but a link named last, even a
    // dangling one, is revealed as itself. A folder, with or without a trailing slash or '.', is
    // revealed inside dir_, which uri("") gives.
    const Case cases[] = {
        {"/folder with space/file #1.txt", folder + "/file%20%231.txt", folder},
        {"/folder with space", folder, ""},
        {"/folder with space/", folder, ""},
        {"/folder with space/.", folder, ""},
        {"/linked/file #1.txt", folder + "/file%20%231.txt", folder},
        {"/linked", "linked", ""},
        {"/dangling", "dangling", ""},
        {"/linked/../folder with space/file #1.txt", folder + "/file%20%231.txt", folder},
    };
    for (const auto& c : cases) {
        auto target = item_to_reveal(dir_.string() + c.path);
        ASSERT_TRUE(target) << c.path << ": " << target.error().message;
        EXPECT_EQ(target->item_uri, uri(c.item)) << c.path;
        EXPECT_EQ(target->folder_uri, uri(c.folder)) << c.path;
    }
    // The root has no parent, so it is given as its own folder.
    auto root = item_to_reveal("/");
    ASSERT_TRUE(root);
    EXPECT_EQ(root->item_uri, "file:///");
    EXPECT_EQ(root->folder_uri, "file:///");
}

TEST_F(RevealTest, RelativeAndMissingPathsAreRefused) {
    const std::string missing = dir_.string() + "/folder with space/none.txt";
    const std::string under_file = dir_.string() + "/folder with space/file #1.txt/x";
    struct Case {
        std::string path;
        std::string problem;
    };
    // Anything that does not begin with '/' is refused as not absolute, '~/x' included since no
    // tilde is expanded, and so is a path holding a NUL even after a leading slash. A missing
    // file, a path that runs through a regular file, and one under a missing folder are refused as
    // not existing.
    const Case cases[] = {
        {"folder/file.txt", "the path is not absolute"},
        {"./x", "the path is not absolute"},
        {"", "the path is not absolute"},
        {"~/x", "the path is not absolute"},
        {std::string("/tmp\0/x", 7), "the path is not absolute"},
        {missing, "no such file or folder"},
        {under_file, "no such file or folder"},
        {dir_.string() + "/nowhere/x", "no such file or folder"},
    };
    for (const auto& c : cases) {
        auto target = item_to_reveal(c.path);
        ASSERT_FALSE(target) << c.path;
        // The message repeats the path exactly as given, then a colon and the reason.
        EXPECT_EQ(target.error().message, "Cannot reveal " + c.path + ": " + c.problem);
    }
}

}  // namespace
