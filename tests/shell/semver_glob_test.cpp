/*
 * Checks the semantic-version parser and the ACL glob matcher against tables of cases.
 */
#include <gtest/gtest.h>

#include "trellis/acl.hpp"
#include "trellis/config.hpp"

namespace {

// A version needs exactly three dot-separated numbers with no leading zero or sign, and a
// non-empty pre-release after '-'; build metadata after '+' is kept in its own field.
TEST(SemVerTest, ParsesReleaseAndPreReleaseVersionsAndRefusesMalformedOnes) {
    struct Case {
        const char* text;
        std::optional<trellis::SemVer> expected;
    };
    const Case cases[] = {
        {"0.16.8", trellis::SemVer{0, 16, 8}},
        {"1.2.3-beta.1+build.5", trellis::SemVer{1, 2, 3, "beta.1", "build.5"}},
        {"10.0.0", trellis::SemVer{10, 0, 0}},
        {"0.16", std::nullopt},
        {"0.16.8.1", std::nullopt},
        {"01.2.3", std::nullopt},
        {"1.2.x", std::nullopt},
        {"1.2.3-", std::nullopt},
        {"", std::nullopt},
        {"-1.2.3", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(trellis::parse_semver(c.text), c.expected) << c.text;
}

TEST(GlobTest, MatchesWholeLabelsCaseSensitively) {
    struct Case {
        const char* pattern;
        const char* text;
        bool matches;
    };
    // Matching is case-sensitive and covers the whole text. '*' and '?' also match '/', classes
    // take ranges and '!' negation, and a backslash makes the next character literal. The last
    // case has many ways to fail yet must still give false.
    const Case cases[] = {
        {"main", "main", true},      {"main", "Main", false},    {"main", "main2", false},
        {"main", "", false},         {"*", "", true},            {"*", "a/b", true},
        {"m?in", "m/in", true},      {"*.x", ".x", true},        {"ma*n", "maaaaaaain", true},
        {"ma*n", "maaaaaaai", false}, {"[a-c]x", "bx", true},    {"[!a-c]x", "bx", false},
        {"a\\*", "a*", true},        {"a\\*", "ab", false},      {"*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaa", false},
    };
    for (const auto& c : cases) {
        auto glob = trellis::acl::GlobPattern::compile(c.pattern);
        ASSERT_TRUE(glob) << c.pattern;
        EXPECT_EQ(glob->matches(c.text), c.matches) << c.pattern << " ~ " << c.text;
    }
    // An unclosed class and a trailing backslash both fail to compile.
    EXPECT_FALSE(trellis::acl::GlobPattern::compile("[abc"));
    EXPECT_FALSE(trellis::acl::GlobPattern::compile("a\\"));
}

}  // namespace
