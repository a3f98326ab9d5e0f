/*
 * Tests the sidecar helpers. These cover hex encoding of token bytes, fresh random tokens, and the
 * compact JSON form of port and token. They also cover the state lookup that is null until the
 * info is set, reading the PORT= handshake line after trimming, and cleaning output text by
 * trimming Unicode white space and replacing ill-formed UTF-8. Each test runs a table of inputs
 * through one function and compares the result with the expected output.
 */
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <vector>

#include "lib/sidecar.hpp"
#include "trellis/utf8.hpp"

namespace {

using namespace app_lib;

TEST(Token, HexDigitsTwoPerByteHighHalfFirst) {
    // An empty span gives the empty string, and each byte becomes two lower-case digits, so 10
    // gives 0a and 0xa5 gives a5.
    EXPECT_EQ(encode_token_hex({}), "");
    const std::array<unsigned char, 4> some = {10, 0, 0xff, 0xa5};
    EXPECT_EQ(encode_token_hex(some), "0a00ffa5");
    // All 256 byte values are compared pair by pair with printf's %02x, so the text must be 512
    // characters long.
    std::array<unsigned char, 256> every{};
    for (int i = 0; i < 256; ++i) every[static_cast<std::size_t>(i)] = static_cast<unsigned char>(i);
    std::string text = encode_token_hex(every);
    ASSERT_EQ(text.size(), 512u);
    for (int i = 0; i < 256; ++i) {
        char expected[3];
        std::snprintf(expected, sizeof expected, "%02x", i);
        EXPECT_EQ(text.substr(static_cast<std::size_t>(i) * 2, 2), expected);
    }
}

TEST(Token, EachRunMakesAFreshOne) {
    std::set<std::string> tokens;
    // Eight calls must give eight distinct tokens, each made of 64 lower-case hex digits.
    for (int i = 0; i < 8; ++i) {
        auto token = make_token();
        ASSERT_TRUE(token);
        EXPECT_EQ(token->size(), 64u);
        EXPECT_EQ(token->find_first_not_of("0123456789abcdef"), std::string::npos);
        tokens.insert(*token);
    }
    EXPECT_EQ(tokens.size(), 8u);
}

TEST(SidecarInfo, JsonFormIsPortThenTokenWithoutWhiteSpace) {
    // Serialization appends to the given string instead of replacing it, as the leading bracket
    // shows; the token's quote and backslash are escaped.
    std::string out = "[";
    serialize_sidecar_info({.port = 8080, .token = std::string(64, 'a')}, out);
    EXPECT_EQ(out, "[{\"port\":8080,\"token\":\"" + std::string(64, 'a') + "\"}");
    out.clear();
    serialize_sidecar_info({.port = 0, .token = "t\"\\"}, out);
    EXPECT_EQ(out, R"({"port":0,"token":"t\"\\"})");

    SidecarState state;
    // An empty state gives JSON null; after the info is set under its lock, it dumps port first,
    // then token.
    EXPECT_EQ(sidecar_info(state), nullptr);
    *state.info.lock() = SidecarInfo{.port = 65535, .token = "ab"};
    EXPECT_EQ(sidecar_info(state).dump(), R"({"port":65535,"token":"ab"})");
}

// Each line is trimmed before it is read. Valid needs the exact PORT= prefix and a decimal value
// from 0 to 65535, with at most one leading plus and any number of leading zeros. Invalid keeps
// the prefix but has a bad value, such as 65536, a minus sign, a space or a non-ASCII digit.
// Anything else, including a lower-case key or text before PORT, is None, and every result other
// than Valid carries port 0.
TEST(Handshake, PortLineAcceptedOrRefused) {
    struct Case {
        const char* line;  // before trimming
        Handshake kind;
        std::uint16_t port;
    } cases[] = {
        {"PORT=8080", Handshake::Valid, 8080},
        {"  PORT=8080  ", Handshake::Valid, 8080},
        {"PORT=8080\r", Handshake::Valid, 8080},
        {"\tPORT=8080\r\n", Handshake::Valid, 8080},
        {"PORT=+8080", Handshake::Valid, 8080},
        {"PORT=08080", Handshake::Valid, 8080},
        {"PORT=0000000000000000000080", Handshake::Valid, 80},
        {"PORT=0", Handshake::Valid, 0},
        {"PORT=65535", Handshake::Valid, 65535},
        {"PORT=65536", Handshake::Invalid, 0},
        {"PORT=99999999999999999999", Handshake::Invalid, 0},
        {"PORT=-1", Handshake::Invalid, 0},
        {"PORT=", Handshake::Invalid, 0},
        {"PORT=+", Handshake::Invalid, 0},
        {"PORT=++1", Handshake::Invalid, 0},
        {"PORT= 8080", Handshake::Invalid, 0},
        {"PORT=8080a", Handshake::Invalid, 0},
        {"PORT=8080 8081", Handshake::Invalid, 0},
        {"PORT=\xd9\xa1", Handshake::Invalid, 0},  // an Arabic-Indic digit is no ASCII digit
        {"port=8080", Handshake::None, 0},
        {"PORT =8080", Handshake::None, 0},
        {"PORT", Handshake::None, 0},
        {"listening on PORT=8080", Handshake::None, 0},
        {"", Handshake::None, 0},
    };
    for (const auto& c : cases) {
        auto result = read_handshake(trim_white_space(c.line));
        EXPECT_EQ(result.kind, c.kind) << c.line;
        EXPECT_EQ(result.port, c.port) << c.line;
    }
}

// Trimming follows Unicode white space, so no-break and ideographic spaces are removed while a
// zero-width space stays; the end-only trim keeps any leading white space.
TEST(OutputText, TrimsUnicodeWhiteSpace) {
    struct Case {
        std::string text, both, end;
    } cases[] = {
        {"  word  ", "word", "  word"},
        {"\t\r\n\v\f x \r\n", "x", "\t\r\n\v\f x"},
        // NEL, no-break space, ogham space mark, en quad, hair space, line and paragraph
        // separators, narrow no-break space, medium mathematical space, ideographic space.
        {"\u00a0\u1680\u2000x y\u200a\u2028\u2029\u202f\u205f\u3000\u0085", "x y", "\u00a0\u1680\u2000x y"},
        {"\u200bx\u200b", "\u200bx\u200b", "\u200bx\u200b"},  // a zero-width space is no white space
        {"\u00e9\u00a0", "\u00e9", "\u00e9"},
        {"   ", "", ""},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(trim_white_space(c.text), c.both) << c.text;
        EXPECT_EQ(trim_end_white_space(c.text), c.end) << c.text;
    }
}

// A well-started sequence that is cut short becomes one replacement character, while each byte of
// an overlong form, a surrogate or a value beyond U+10FFFF becomes its own replacement; a NUL byte
// is kept.
TEST(OutputText, InvalidUtf8BecomesReplacementCharacters) {
    const std::string r = "\xef\xbf\xbd";
    struct Case {
        std::string bytes, text;
    } cases[] = {
        {"plain \xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "plain \xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
        {"a\xff" "b", "a" + r + "b"},
        {"\x80\x80", r + r},
        {"\xc3", r},                           // cut short at the end
        {"\xe2\x82", r},                       // one replacement for the valid start of a sequence
        {"\xe2\x82x", r + "x"},
        {"\xc0\xaf", r + r},                   // overlong
        {"\xed\xa0\x80", r + r + r},           // a surrogate
        {"\xf4\x90\x80\x80", r + r + r + r},   // beyond U+10FFFF
        {"\xf0\x9f\x98", r},
        {std::string("nul\0ok", 6), std::string("nul\0ok", 6)},
    };
    for (const auto& c : cases) EXPECT_EQ(trellis::valid_utf8(c.bytes), c.text) << c.bytes;
}

}  // namespace
