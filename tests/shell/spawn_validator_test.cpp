#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "shell/plugins/shell/src/validator.hpp"

namespace {

using trellis::plugins::shell::Validator;

// Each expression against each text, with the standard library's ECMAScript matcher as the
// reference where the two syntaxes agree.
TEST(SpawnValidatorTest, AgreesWithTheStandardMatcherOnShortTexts) {
    const std::vector<std::string> expressions = {
        R"(--port)",        R"(\d+)",          R"(\D*)",           R"([a-f0-9]{8})",
        R"([^/\\]+)",       R"((?:ab|c)*d?)",  R"(a{2,3}b{1,})",   R"(^x|y$)",
        R"(\w+\.\w{1,3})",  R"(\s?\S+)",       R"(.+)",            R"((a|ab)(c|bcd))",
        R"([-a]+)",         R"([a-]+)",        R"((a*)*b)",        R"(\$\^\(\))",
        R"([\d.]+)",        R"(a+?b??)",       R"(())",            R"()",
    };
    const std::vector<std::string> texts = {
        "",     "--port", "--ports", "0",      "65535", "12a",   "deadbeef", "DEADBEEF", "dead",     "ab",
        "abcd", "abc",    "d",       "abcabd", "aab",   "aaab",  "aaaab",    "x",        "y",        "xy",
        "a.txt", "a.json", " x",     "\tx",    "a\nb",  "a/b",   "a\\b",     "-a-",      "aaaa",     "b",
        "$^()", "1.2.3",  "ab",      "abbcd",  "\xd9\xa3",
    };
    for (const auto& expression : expressions) {
        auto validator = Validator::compile(expression);
        ASSERT_TRUE(validator) << expression << ": " << validator.error().message;
        EXPECT_EQ(validator->enclosed(), "^" + expression + "$");
        std::regex reference(expression);
        for (const auto& text : texts)
            EXPECT_EQ(validator->matches(text), std::regex_match(text, reference)) << expression << " on " << text;
    }
}

// Where the validators' syntax (RE2's, on UTF-8 text) differs from ECMAScript or goes beyond it.
TEST(SpawnValidatorTest, MatchesCharactersOfUtf8TextWithAsciiClasses) {
    struct Case {
        const char* expression;
        std::string text;
        bool matches;
    };
    const Case cases[] = {
        // "\d" is [0-9] only: no other script's digits.
        {R"(\d+)", "0123456789", true},
        {R"(\d+)", "\xd9\xa3", false},      // ARABIC-INDIC DIGIT THREE
        {R"(\d+)", "\xef\xbc\x91", false},  // FULLWIDTH DIGIT ONE
        {R"(\d+)", "1\n", false},           // "$" is the end of the text, not a final line feed
        {R"(\w+)", "caf\xc3\xa9", false},
        {R"(\s)", "\v", false},
        // "." and negated classes take one character, not one byte; "." stops only at a line feed.
        {".", "\xc3\xa9", true},
        {"[^a]", "\xc3\xa9", true},
        {"..", "\xc3\xa9", false},
        {".", "\n", false},
        {".", "\r", true},
        {".*", "a\xff", false},  // not UTF-8
        {"caf\xc3\xa9", "caf\xc3\xa9", true},
        {"abc", "ABC", false},
        {"(?i)abc", "ABC", true},
        // Word boundaries and POSIX classes.
        {R"(a\b.*)", "a b", true},
        {R"(a\b.*)", "ab", false},
        {"[[:digit:]]+", "42", true},
        {"[[:digit:]]+", "4a", false},
    };
    for (const auto& c : cases) {
        auto validator = Validator::compile(c.expression);
        ASSERT_TRUE(validator) << c.expression << ": " << validator.error().message;
        EXPECT_EQ(validator->matches(c.text), c.matches) << c.expression << " on " << c.text;
    }
}

TEST(SpawnValidatorTest, RefusesWhatItCannotMatchInLinearTime) {
    const char* refused[] = {
        "(",     "a)",     "[a",      "a**",     "a{3,2}", "(a)\\1",   "(?=a)",           "(?!a)",
        "(?<=a)", "(?<!a)", R"(\q)", "[z-a]",   "a{1001}", "(a{1000}){1000}", "\xff",
    };
    for (const char* expression : refused) {
        auto validator = Validator::compile(expression);
        ASSERT_FALSE(validator) << expression;
        EXPECT_FALSE(validator.error().message.empty()) << expression;
    }
    EXPECT_EQ(Validator::compile("(a)\\1").error().message, "invalid escape sequence: \\1");
}

TEST(SpawnValidatorTest, MatchesLongTextsWhereRecursionWouldOverflow) {
    auto loop = Validator::compile(R"((a|b)*c)");
    ASSERT_TRUE(loop);
    std::string text(4 << 20, 'a');
    EXPECT_FALSE(loop->matches(text));
    text.back() = 'c';
    EXPECT_TRUE(loop->matches(text));
}

}  // namespace
