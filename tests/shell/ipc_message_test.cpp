/*
 * Tests the reading of raw IPC text into a message, and the helpers around it. read_message first
 * checks that the text starts with the exact invoke key and gives Dropped otherwise. A keyed
 * envelope that breaks any rule gives Malformed with a reason; a good one gives a Message with its
 * command and either a JSON or a binary body. A shorter reading path for the bridge script's own
 * form must agree with full JSON parsing on every variant, and json_text, InvokeKey::generate and
 * served_by_app are checked for answer text, key drawing and the app-origin rule.
 */
#include <gtest/gtest.h>

#include <set>

#include "ipc/message.hpp"

namespace {

using trellis::ipc::Dropped;
using trellis::ipc::InvokeKey;
using trellis::ipc::Malformed;
using trellis::ipc::Message;

// A fixed key of 64 characters makes the keyed texts repeatable.
const InvokeKey key(std::string(64, 'a'));

// Puts the key right before the envelope, as the bridge sends it.
std::string keyed(const std::string& envelope) { return key.text() + envelope; }

TEST(ReadMessageTest, OnlyTextThatStartsWithTheKeyIsRead) {
    const std::string envelope = R"({"cmd":"x","payload":{}})";
    struct Case {
        const char* name;
        std::string text;
    };
    // The key must be the whole prefix, compared exactly: a shortened key, one changed character,
    // another letter case, or the key found elsewhere in the text all drop the message.
    const Case dropped[] = {
        {"no key", envelope},
        {"empty", ""},
        {"key cut short", key.text().substr(0, 63)},
        {"one character differs", std::string(63, 'a') + "b" + envelope},
        {"key in upper case", std::string(64, 'A') + envelope},
        {"key inside the envelope", R"({"key":")" + key.text() + R"(","cmd":"x","payload":{}})"},
    };
    for (const auto& c : dropped)
        EXPECT_TRUE(std::holds_alternative<Dropped>(read_message(key, c.text))) << c.name;
    EXPECT_TRUE(std::holds_alternative<Message>(read_message(key, keyed(envelope))));
}

TEST(ReadMessageTest, AKeyedMessageThatCannotBeReadIsRefusedWithItsReason) {
    struct Case {
        std::string envelope;
        const char* reason;
    };
    // Every reason follows the prefix "invalid IPC message: ". A body must be exactly one of
    // payload and bytes, and bytes must be a string of padded standard Base64, so a length that is
    // not a multiple of four, padding before the end, padding alone and URL-safe characters are
    // all refused. The 129 nested arrays inside the outer object pass the 128-level limit, and a
    // lone surrogate escape is not accepted as JSON.
    const Case cases[] = {
        {"", "the envelope is not JSON"},
        {"{\"cmd\":", "the envelope is not JSON"},
        {"[1]", "the envelope is not an object"},
        {R"({"payload":{}})", "\"cmd\" must be a text"},
        {R"({"cmd":7,"payload":{}})", "\"cmd\" must be a text"},
        {R"({"cmd":"x"})", "the request has no payload"},
        {R"({"cmd":"x","payload":{},"bytes":""})", "the request has both a JSON and a binary payload"},
        {R"({"cmd":"x","bytes":[1]})", "\"bytes\" must be padded Base64"},
        {R"({"cmd":"x","bytes":"AQI"})", "\"bytes\" must be padded Base64"},
        {R"({"cmd":"x","bytes":"A=AA"})", "\"bytes\" must be padded Base64"},
        {R"({"cmd":"x","bytes":"===="})", "\"bytes\" must be padded Base64"},
        {R"({"cmd":"x","bytes":"AQ-_"})", "\"bytes\" must be padded Base64"},
        {R"({"cmd":"x","payload":)" + std::string(129, '[') + std::string(129, ']') + "}",
         "the envelope nests deeper than 128 levels"},
        {R"({"cmd":"x","payload":"\ud800"})", "the envelope is not JSON"},
    };
    for (const auto& c : cases) {
        auto received = read_message(key, keyed(c.envelope));
        auto* malformed = std::get_if<Malformed>(&received);
        ASSERT_NE(malformed, nullptr) << c.envelope;
        EXPECT_EQ(malformed->reason, std::string("invalid IPC message: ") + c.reason) << c.envelope;
    }
}

TEST(ReadMessageTest, AReadMessageCarriesItsCommandAndBody) {
    // The payload is kept as parsed JSON, nested values included.
    auto json = read_message(key, keyed(R"({"cmd":"plugin:app|version","payload":{"nested":[1,"two",null]}})"));
    auto& message = std::get<Message>(json);
    EXPECT_EQ(message.command, "plugin:app|version");
    EXPECT_EQ(*message.body.json(), nlohmann::json::parse(R"({"nested":[1,"two",null]})"));

    // Brackets inside texts do not count as nesting.
    auto deep_name = read_message(key, keyed(R"({"cmd":")" + std::string(200, '[') + R"(","payload":1})"));
    EXPECT_TRUE(std::holds_alternative<Message>(deep_name));

    struct Case {
        const char* base64;
        trellis::Binary bytes;
    };
    // An empty string is accepted as zero bytes, and the standard alphabet's + and / are read.
    const Case binaries[] = {{"", {}}, {"AA==", {0}}, {"AP8=", {0, 255}}, {"AP8H", {0, 255, 7}}, {"+/+/", {251, 255, 191}}};
    for (const auto& c : binaries) {
        auto received = read_message(key, keyed(R"({"cmd":"x","bytes":")" + std::string(c.base64) + "\"}"));
        ASSERT_TRUE(std::holds_alternative<Message>(received)) << c.base64;
        EXPECT_EQ(*std::get<Message>(received).body.bytes(), c.bytes) << c.base64;
    }
}

// The form the bridge script writes is read by a shorter road; every other form, and every near
// miss of it, must read as the whole document does.
TEST(ReadMessageTest, EveryFormOfAnEnvelopeReadsAsTheWholeDocument) {
    struct Case {
        std::string envelope;
        const char* command;  // null: refused with `reason`
        nlohmann::json payload;
        const char* reason = "";
    };
    // Whitespace, key order and escapes in strings change nothing; raw UTF-8 and DEL are kept as
    // they stand, while a raw tab or an invalid byte inside a string is refused. Trailing text, a
    // trailing comma and anything after an embedded NUL make the envelope unreadable. A repeated
    // key takes its later value, a duplicate bytes key does not conflict with itself, an escaped
    // '=' still counts as padding, and a brace inside the bytes string is part of that string.
    const Case cases[] = {
        {R"({"cmd":"plugin:app|version","payload":{}})", "plugin:app|version", nlohmann::json::object()},
        {R"({"cmd":"","payload":[1,{"a":"}"}]})", "", nlohmann::json::parse(R"([1,{"a":"}"}])")},
        {R"({"cmd":"x","payload": "y" })", "x", "y"},
        {R"({ "cmd":"x","payload":1})", "x", 1},
        {R"({"payload":1,"cmd":"x"})", "x", 1},
        {R"({"cmd":"a\"b\u0041","payload":1})", "a\"bA", 1},
        {"{\"cmd\":\"\xc3\xa9\",\"payload\":1}", "\xc3\xa9", 1},
        {"{\"cmd\":\"a\x7f\",\"payload\":1}", "a\x7f", 1},
        // A later key wins, as in the whole document.
        {R"({"cmd":"x","payload":1,"cmd":"y"})", "y", 1},
        {R"({"cmd":"x","payload":1,"payload":2})", "x", 2},
        {R"({"cmd":"x","payload":1}})", nullptr, {}, "the envelope is not JSON"},
        {R"({"cmd":"x","payload":1,})", nullptr, {}, "the envelope is not JSON"},
        // The JSON reader would stop at a NUL.
        {std::string(R"({"cmd":"x","payload":{"a":1})") + '\0' + "}", nullptr, {}, "the envelope is not JSON"},
        {std::string(R"({"cmd":"x","payload":1})") + '\0' + "junk", nullptr, {}, "the envelope is not JSON"},
        {R"({"cmd":"x","payload":})", nullptr, {}, "the envelope is not JSON"},
        {"{\"cmd\":\"a\tb\",\"payload\":1}", nullptr, {}, "the envelope is not JSON"},
        {"{\"cmd\":\"\xff\",\"payload\":1}", nullptr, {}, "the envelope is not JSON"},
        {R"({"cmd":"x","payload":1,"bytes":"AA=="})", nullptr, {}, "the request has both a JSON and a binary payload"},
        {R"({"cmd":"x","bytes":"AA==","payload":"x"})", nullptr, {}, "the request has both a JSON and a binary payload"},
        {R"({"cmd":"x","bytes":"AA==","bytes":"AA=="})", "x", nullptr},
        {R"({"cmd":"x","bytes":"AA\u003d="})", "x", nullptr},
        {R"({"cmd":"x","bytes":"AA==}"})", nullptr, {}, "\"bytes\" must be padded Base64"},
    };
    for (const auto& c : cases) {
        auto received = read_message(key, keyed(c.envelope));
        if (!c.command) {
            auto* malformed = std::get_if<Malformed>(&received);
            ASSERT_NE(malformed, nullptr) << c.envelope;
            EXPECT_EQ(malformed->reason, std::string("invalid IPC message: ") + c.reason) << c.envelope;
            continue;
        }
        auto* message = std::get_if<Message>(&received);
        ASSERT_NE(message, nullptr) << c.envelope;
        EXPECT_EQ(message->command, c.command) << c.envelope;
        // A null expected payload marks a bytes case, and each of those decodes to one zero byte.
        if (c.payload.is_null() && message->body.bytes())
            EXPECT_EQ(*message->body.bytes(), trellis::Binary{0}) << c.envelope;
        else if (message->body.json())
            EXPECT_EQ(*message->body.json(), c.payload) << c.envelope;
        else
            ADD_FAILURE() << "unexpected bytes: " << c.envelope;
    }
}

// json_text must escape whatever it is given, so its result carries no NUL byte and still stands
// for the same text.
TEST(JsonTextTest, AnswerTextsArriveUnchangedAsDataWithoutNulBytes) {
    // Answers reach the page as C strings of JSON text, which the bridge script parses.
    const std::string tricky = std::string("quote \" backslash \\ line separator \u2028 nul ") + '\0' +
                               " </script><script>alert(1)</script>";
    const std::string text = trellis::ipc::json_text(tricky);
    EXPECT_EQ(text.find('\0'), std::string::npos);
    // Parsing back yields the input exactly, so escaping lost nothing, the embedded NUL and the
    // line separator included.
    EXPECT_EQ(nlohmann::json::parse(text), tricky);

    // Text that is not UTF-8 is replaced, not thrown on.
    EXPECT_EQ(nlohmann::json::parse(trellis::ipc::json_text(std::string("bad \xff byte"))), "bad \xef\xbf\xbd byte");
}

// Four draws must all differ, each must be 64 lowercase hex digits, and a key must match its own
// text.
TEST(InvokeKeyTest, EachLaunchDrawsAFreshKeyOf64HexDigits) {
    std::set<std::string> keys;
    for (int i = 0; i < 4; ++i) {
        auto drawn = InvokeKey::generate();
        ASSERT_TRUE(drawn);
        EXPECT_EQ(drawn->text().find_first_not_of("0123456789abcdef"), std::string::npos);
        EXPECT_EQ(drawn->text().size(), 64u);
        EXPECT_TRUE(drawn->matches(drawn->text()));
        keys.insert(drawn->text());
    }
    EXPECT_EQ(keys.size(), 4u);
}

// Only text that starts with the origin followed by a slash counts as local: the bare origin, a
// longer host name, a port, user info before an @, another scheme, the origin inside another URL's
// path and empty text are all refused.
TEST(ServedByAppTest, OnlyDocumentsUnderTheAppsOwnOriginAreLocal) {
    const std::string_view origin = "trellis://localhost";
    struct Case {
        const char* uri;
        bool local;
    };
    const Case cases[] = {
        {"trellis://localhost/", true},
        {"trellis://localhost/index.html?x#y", true},
        {"trellis://localhost", false},
        {"trellis://localhost.example.com/", false},
        {"trellis://localhost:8080/", false},
        {"trellis://localhost@evil.example/", false},
        {"http://localhost/", false},
        {"http://127.0.0.1:9000/trellis://localhost/", false},
        {"about:blank", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(trellis::ipc::served_by_app(c.uri, origin), c.local) << c.uri;
}

}  // namespace
