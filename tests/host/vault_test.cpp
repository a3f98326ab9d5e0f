/*
 * Tests the vault and its stored text. The stored-text tests show the map written as compact JSON
 * with names in byte order, read back from any object of strings, and errors that never quote the
 * text. The vault tests run a Vault on the scripted backend: it loads once on first use and writes
 * the whole map after each change that alters it. A failed store keeps the old map. A failed or
 * unreadable load leaves the vault unavailable for good, with one warning through the logger. A
 * store that throws poisons the vault, and the next call ends the process.
 */
#include <gtest/gtest.h>

#include <deque>
#include <mutex>
#include <stdexcept>

#include "scripted_vault_backend.hpp"
#include "trellis/log.hpp"
#include "vault/stored_text.hpp"
#include "vault/vault.hpp"

namespace {

using app_lib::vault::read_stored_text;
using app_lib::vault::SecretMap;
using app_lib::vault::Vault;
using vault_test::ScriptedBackend;
using app_lib::vault::write_stored_text;

TEST(StoredTextTest, WritesCompactObjectsInNameByteOrderWithOnlyTheRequiredEscapes) {
    struct Case {
        SecretMap secrets;
        std::string text;
    };
    const Case cases[] = {
        {{}, "{}"},
        {{{"a", "1"}, {"b", "2"}}, R"({"a":"1","b":"2"})"},
        {{{"b", "1"}, {"a", "2"}, {"B", "3"}}, R"({"B":"3","a":"2","b":"1"})"},
        {{{"ab", ""}, {"a", ""}, {"", ""}}, R"({"":"","a":"","ab":""})"},
        {{{"q", "\" \\"}}, R"({"q":"\" \\"})"},
        {{{"c", "\b\f\n\r\t"}}, R"({"c":"\b\f\n\r\t"})"},
        {{{"u", std::string("\x01\x1f\x00", 3)}}, R"({"u":"\u0001\u001f\u0000"})"},
        {{{"s", "/ \x7f"}}, "{\"s\":\"/ \x7f\"}"},
        {{{"\xc3\xa9", "e\xcc\x81 \xf0\x9f\x98\x80"}}, "{\"\xc3\xa9\":\"e\xcc\x81 \xf0\x9f\x98\x80\"}"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(write_stored_text(c.secrets), c.text);
        // Every written text must read back to the same map, which keeps writing and reading
        // inverse to each other.
        auto back = read_stored_text(c.text);
        ASSERT_TRUE(back) << c.text << ": " << back.error().message;
        EXPECT_EQ(*back, c.secrets) << c.text;
    }
}

TEST(StoredTextTest, ReadsAnyObjectOfStrings) {
    struct Case {
        std::string text;
        SecretMap secrets;
    };
    // White space, escapes including an escaped surrogate pair, and an escaped slash are all
    // accepted; a repeated name keeps its last value, and names are case-sensitive.
    const Case cases[] = {
        {" \t\r\n{ \"a\" : \"1\" ,\n\"b\":\"\\u00e9\\/\\ud83d\\ude00\" } \n", {{"a", "1"}, {"b", "\xc3\xa9/\xf0\x9f\x98\x80"}}},
        {R"({"a":"1","a":"2"})", {{"a", "2"}}},
        {R"({"A":"x","a":"y"})", {{"A", "x"}, {"a", "y"}}},
    };
    for (const auto& c : cases) {
        auto read = read_stored_text(c.text);
        ASSERT_TRUE(read) << c.text << ": " << read.error().message;
        EXPECT_EQ(*read, c.secrets) << c.text;
    }
}

TEST(StoredTextTest, RefusesEverythingElseWithoutQuotingTheText) {
    struct Case {
        std::string text;
        std::string description;
    };
    // Errors give only the kind of problem and its position: a value that is not a string, a
    // top-level value that is not an object, parser syntax errors, and the checks for NUL and
    // byte-order marks.
    const Case cases[] = {
        {R"({"a":1})", "a member's value is a number, not a string"},
        {R"({"a":"1","b":null})", "a member's value is null, not a string"},
        {R"({"a":{"b":"c"}})", "a member's value is an object, not a string"},
        {R"({"a":["secret"]})", "a member's value is an array, not a string"},
        {R"(["secret"])", "the stored value is an array, not an object"},
        {R"("secret")", "the stored value is a string, not an object"},
        {R"({"a":"1"} {})", "syntax error while parsing value - unexpected '{'; expected end of input at line 1 column 11"},
        {"{\"a\":\"1\"}\nsecret", "syntax error while parsing value - invalid literal at line 2 column 1"},
        {"", "syntax error while parsing value - unexpected end of input; expected '[', '{', or a literal at line 1 column 0"},
        {"{\"a\":\"secret", "syntax error while parsing value - invalid string: missing closing quote at line 1 column 12"},
        {"{\"a\":\"\xff\"}", "syntax error while parsing value - invalid string: ill-formed UTF-8 byte at line 1 column 7"},
        // The parser alone would stop at a NUL and skip a byte-order mark, reading {"a":"1"}.
        {std::string("{\"a\":\"1\"}\0secret", 16), "a NUL character at line 1 column 10"},
        {std::string("{\"a\":\"se\0cret\"}", 15), "a NUL character at line 1 column 9"},
        {"\xEF\xBB\xBF{\"a\":\"1\"}", "a byte-order mark before the value at line 1 column 3"},
    };
    for (const auto& c : cases) {
        auto read = read_stored_text(c.text);
        ASSERT_FALSE(read) << c.text;
        EXPECT_EQ(read.error().message, c.description) << c.text;
        // The word secret appears in each input, so its absence from every message shows that no
        // content of the text leaks into an error.
        EXPECT_EQ(read.error().message.find("secret"), std::string::npos);
    }
}

// The process's logger: keeps the records for the test to read.
struct CapturedLog final : trellis::log::Logger {
    // Keeps only warnings, each prefixed by its target, and appends under the same mutex that
    // readers lock.
    void write(trellis::log::Level level, std::string_view target, std::string_view message) override {
        std::lock_guard hold(mutex);
        if (level == trellis::log::Level::Warn)
            lines.push_back(std::string(target) + " " + std::string(message));
    }
    void flush() override {}
    std::mutex mutex;
    std::vector<std::string> lines;
};

// Installs the logger once per process at level Info and keeps a raw pointer, since ownership
// passes to the log; each call clears the lines so a caller sees only the warnings that follow.
CapturedLog& captured_log() {
    static CapturedLog* log = [] {
        auto owned = std::make_unique<CapturedLog>();
        CapturedLog* raw = owned.get();
        (void)trellis::log::install(std::move(owned), trellis::log::LevelFilter::Info);
        return raw;
    }();
    std::lock_guard hold(log->mutex);
    log->lines.clear();
    return *log;
}

// The script is declared before the vault, so it exists when the vault's backend takes a reference
// to it.
class VaultTest : public testing::Test {
protected:
    ScriptedBackend::Script script;
    Vault vault{std::make_unique<ScriptedBackend>(script)};
};

// With the default empty load, the first get loads once and finds nothing, and the set then stores
// the one-member map.
TEST_F(VaultTest, LoadsOnceAndStartsEmptyWithoutAnItem) {
    EXPECT_EQ(vault.get("x"), std::nullopt);
    EXPECT_TRUE(vault.set("x", "1"));
    EXPECT_EQ(vault.get("x"), "1");
    EXPECT_EQ(script.loads, 1);
    EXPECT_EQ(script.stored, std::vector<std::string>{R"({"x":"1"})"});
}

TEST_F(VaultTest, LoadsTheStoredTextAndWritesTheWholeMapOnEveryChange) {
    // Each change writes the whole sorted map, so every stored text holds all the names present
    // after that change; the empty name works as an ordinary key.
    script.load = std::optional<std::string>(R"({"b":"2","a":"1"})");
    EXPECT_EQ(vault.get("a"), "1");
    EXPECT_EQ(vault.get("A"), std::nullopt);
    EXPECT_TRUE(vault.set("B", "3"));
    EXPECT_TRUE(vault.set("", ""));
    EXPECT_TRUE(vault.remove("a"));
    EXPECT_EQ(vault.get(""), "");
    EXPECT_EQ(script.stored, (std::vector<std::string>{R"({"B":"3","a":"1","b":"2"})", R"({"":"","B":"3","a":"1","b":"2"})",
                                                       R"({"":"","B":"3","b":"2"})"}));
}

// A set to the same value and a remove of an absent name both succeed without writing anything.
TEST_F(VaultTest, AChangeThatChangesNothingWritesNothing) {
    EXPECT_TRUE(vault.set("x", "1"));
    EXPECT_TRUE(vault.set("x", "1"));
    EXPECT_TRUE(vault.remove("absent"));
    EXPECT_TRUE(vault.remove("x"));
    EXPECT_EQ(script.stored, (std::vector<std::string>{R"({"x":"1"})", "{}"}));
}

TEST_F(VaultTest, AStoreFailureKeepsTheOldMapAndTheSameSetWritesAgain) {
    EXPECT_TRUE(vault.set("k", "old"));
    // The queued failure answers only the next store, and later stores succeed by default; the
    // failed set leaves k as old, and repeating the set writes the same text again.
    script.store_answers.push_back(trellis::make_error("Platform secure storage failure: Windows error code 5"));
    auto failed = vault.set("k", "new");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message, "Platform secure storage failure: Windows error code 5");
    EXPECT_EQ(vault.get("k"), "old");
    EXPECT_TRUE(vault.set("k", "new"));
    EXPECT_EQ(vault.get("k"), "new");
    EXPECT_EQ(script.stored.size(), 3u);
    EXPECT_EQ(script.stored[1], script.stored[2]);
}

TEST(VaultUnavailableTest, NeverCallsTheBackendAgainAndWarnsOnce) {
    struct Case {
        trellis::Result<std::optional<std::string>> load;
        std::string reason;
    };
    // A load error, a text with a non-string value and an empty text each make the vault
    // unavailable; the two read failures are wrapped as not readable, along with the stored-text
    // description.
    const Case cases[] = {
        {trellis::make_error("Couldn't access platform secure storage: Windows ERROR_NO_SUCH_LOGON_SESSION"),
         "Couldn't access platform secure storage: Windows ERROR_NO_SUCH_LOGON_SESSION"},
        {std::optional<std::string>(R"({"a":1})"), "the stored item is not readable (a member's value is a number, not a string)"},
        {std::optional<std::string>(""),
         "the stored item is not readable (syntax error while parsing value - unexpected end of input; expected '[', "
         "'{', or a literal at line 1 column 0)"},
    };
    for (const auto& c : cases) {
        // Clears the warnings left by the previous case before this case's vault is made.
        CapturedLog& log = captured_log();
        ScriptedBackend::Script script{.load = c.load};
        Vault vault(std::make_unique<ScriptedBackend>(script));
        const std::string error = "Mondrevix could not open its keychain item, so nothing can be saved (" + c.reason +
                                  "). Restart Mondrevix and choose Always Allow.";
        // Two rounds show the state sticks: set and remove fail with the same message, get stays
        // null, the backend loads only once, and nothing is ever stored.
        for (int round = 0; round < 2; ++round) {
            auto set = vault.set("a", "1");
            ASSERT_FALSE(set);
            EXPECT_EQ(set.error().message, error);
            EXPECT_EQ(vault.get("a"), std::nullopt);
            auto removed = vault.remove("a");
            ASSERT_FALSE(removed);
            EXPECT_EQ(removed.error().message, error);
        }
        EXPECT_EQ(script.loads, 1);
        EXPECT_TRUE(script.stored.empty());
        std::lock_guard hold(log.mutex);
        // Exactly one warning per vault, however many calls failed.
        EXPECT_EQ(log.lines, std::vector<std::string>{"app_lib::vault keychain not available, running without stored "
                                                      "sign-ins: " + c.reason});
    }
}

// The runtime error escapes the set; the next get then ends the process with exit code 101 and a
// message containing poisoned.
TEST(VaultDeathTest, AnOperationAfterOneThatEndedAbnormallyStopsTheProcess) {
    ScriptedBackend::Script script{.throw_on_store = true};
    Vault vault(std::make_unique<ScriptedBackend>(script));
    EXPECT_THROW((void)vault.set("a", "1"), std::runtime_error);
    EXPECT_EXIT(vault.get("a"), testing::ExitedWithCode(101), "poisoned");
}

}  // namespace
