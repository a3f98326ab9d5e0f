#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "shell/plugins/shell/src/validator.hpp"

namespace {

using trellis::plugins::shell::Validator;

// Each expression against each text, with the standard library's matcher as the reference on
// texts short enough for it.
TEST(SpawnValidatorTest, AgreesWithTheStandardMatcherOnShortTexts) {
    const std::vector<std::string> expressions = {
        R"(^--port$)",        R"(^\d+$)",          R"(^\D*$)",           R"(^[a-f0-9]{8}$)",
        R"(^[^/\\]+$)",       R"(^(?:ab|c)*d?$)",  R"(^a{2,3}b{1,}$)",   R"(^x|y$)",
        R"(^\w+\.\w{1,3}$)",  R"(^\s?\S+$)",       R"(^.+$)",            R"(^(a|ab)(c|bcd)$)",
        R"(^[-a]+$)",         R"(^[a-]+$)",        R"(^(a*)*b$)",        R"(^\$\^\(\)$)",
        R"(^[\d.]+$)",        R"(^a+?b??$)",       R"(^()$)",            R"(^$)",
    };
    const std::vector<std::string> texts = {
        "",        "--port", "--ports", "0",     "65535",  "12a",   "deadbeef", "DEADBEEF", "dead",
        "ab",      "abcd",   "abc",     "d",     "abcabd", "aab",   "aaab",     "aaaab",    "x",
        "y",       "xy",     "a.txt",   "a.json", " x",    "\tx",   "a\nb",     "a\rb",     "a/b",
        "a\\b",    "-a-",    "aaaa",    "b",     "$^()",   "1.2.3", "ab",       "abbcd",    "\xd9\xa3",
    };
    for (const auto& expression : expressions) {
        auto validator = Validator::compile(expression);
        ASSERT_TRUE(validator) << expression << ": " << validator.error().message;
        std::regex reference(expression);
        for (const auto& text : texts)
            EXPECT_EQ(validator->matches(text), std::regex_match(text, reference)) << expression << " on " << text;
    }
}

TEST(SpawnValidatorTest, RefusesWhatItDoesNotMatchFaithfully) {
    const char* refused[] = {
        "(",     "a)",    "[a",  "*a",   "a{2",  "a{3,2}", "\\",    R"((a)\1)",
        "(?=a)", "(?!a)", R"(\b)", R"(\q)", "[[:digit:]]", "[z-a]", "^*", "a{99999999}",
    };
    for (const char* expression : refused) EXPECT_FALSE(Validator::compile(expression)) << expression;
    EXPECT_FALSE(Validator::compile(std::string(100, '(') + "a" + std::string(100, ')')));
    EXPECT_FALSE(Validator::compile("(a{1000}){1000}"));
}

TEST(SpawnValidatorTest, MatchesLongTextsWhereRecursionWouldOverflow) {
    auto loop = Validator::compile(R"(^(a|b)*c$)");
    ASSERT_TRUE(loop);
    std::string text(4 << 20, 'a');
    EXPECT_FALSE(loop->matches(text));
    text.back() = 'c';
    EXPECT_TRUE(loop->matches(text));
}

}  // namespace
