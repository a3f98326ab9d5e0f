/*
 * Tests the vault's credential backend against a scripted credential store. The store records the
 * target, type and flags of each read, every record written, and the blob it is asked to free.
 * Reads decode the blob from UTF-16 into UTF-8, treat a missing item as no text, and turn other
 * error codes into messages. Writes encode the text as little-endian UTF-16 in one generic record
 * and refuse blobs over the platform limit. Each test builds its backend on a fresh store.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "vault/backend.hpp"

namespace {

using namespace app_lib::vault;

// A credential store that answers from a script and keeps what it was given.
struct ScriptedStore final : CredentialStore {
    // The fields both steer the store and record what it saw; read_flags starts at 99 so a test
    // can tell that the backend passed zero.
    struct Script {
        std::optional<std::vector<std::uint8_t>> blob;  // nothing: the read fails
        // A read with no blob reports this code unless the test changes it, so by default the item
        // is simply absent.
        std::uint32_t read_code = error_not_found;
        std::uint32_t write_code = 0;                   // 0: the write succeeds
        std::vector<Credential> written;
        std::vector<std::uint8_t> freed_blob;
        std::u16string read_target;
        std::uint32_t read_type = 0;
        std::uint32_t read_flags = 99;
    };
    explicit ScriptedStore(Script& script) : script_(script) {}

    // A read with no blob sets the last error and returns an empty handle; otherwise it returns a
    // new credential whose release calls free on this store.
    CredentialHandle read(std::u16string_view target, std::uint32_t type, std::uint32_t flags) override {
        script_.read_target = target;
        script_.read_type = type;
        script_.read_flags = flags;
        if (!script_.blob) {
            code_ = script_.read_code;
            return CredentialHandle(nullptr, CredentialRelease{this});
        }
        return CredentialHandle(new Credential{.type = type, .target_name = std::u16string(target), .blob = *script_.blob},
                                CredentialRelease{this});
    }
    bool write(const Credential& credential, std::uint32_t) override {
        script_.written.push_back(credential);
        code_ = script_.write_code;
        return code_ == 0;
    }
    // Copies the blob at release time, so a test can check that the backend wiped the buffer
    // before handing it back.
    void free(Credential* credential) override {
        script_.freed_blob = credential->blob;
        delete credential;
    }
    // Returns the code set by the last read that returned nothing or the last write that failed;
    // the backend reads it after such a failure.
    std::uint32_t last_error() const override { return code_; }

    Script& script_;
    std::uint32_t code_ = 0;
};

std::vector<std::uint8_t> bytes(std::initializer_list<int> values) {
    return std::vector<std::uint8_t>(values.begin(), values.end());
}

class BackendTest : public testing::Test {
protected:
    ScriptedStore::Script script;
    CredentialBackend backend{std::make_unique<ScriptedStore>(script)};
};

// Known codes map to their Windows names; any other code, including 0 and the largest 32-bit
// value, is written as a plain number.
TEST(CodeTextTest, NamesTheKnownCodesAndNumbersTheOthers) {
    const std::pair<std::uint32_t, std::string> cases[] = {
        {87, "Windows ERROR_INVALID_PARAMETER"},     {1004, "Windows ERROR_INVALID_FLAGS"},
        {1168, "Windows ERROR_NOT_FOUND"},           {1312, "Windows ERROR_NO_SUCH_LOGON_SESSION"},
        {2202, "Windows ERROR_BAD_USERNAME"},        {5, "Windows error code 5"},
        {0, "Windows error code 0"},                 {4294967295u, "Windows error code 4294967295"},
    };
    for (const auto& [code, text] : cases) EXPECT_EQ(code_text(code), text) << code;
}

TEST_F(BackendTest, ReadsTheGenericItemByItsTargetNameAndDecodesUtf16) {
    // The ten blob bytes are read as little-endian UTF-16 and returned as UTF-8; the read asks for
    // type 1 with flags 0 under the fixed target name.
    script.blob = bytes({'{', 0, '}', 0, 0xE9, 0, 0x3D, 0xD8, 0x00, 0xDE});
    auto loaded = backend.load();
    ASSERT_TRUE(loaded) << loaded.error().message;
    EXPECT_EQ(**loaded, "{}\xc3\xa9\xf0\x9f\x98\x80");
    EXPECT_EQ(script.read_target, u"vault.dev.mondrevix.desktop");
    EXPECT_EQ(script.read_type, 1u);
    EXPECT_EQ(script.read_flags, 0u);
    // The store's own buffer is zeroed before it is released.
    EXPECT_EQ(script.freed_blob.size(), 10u);
    EXPECT_TRUE(std::all_of(script.freed_blob.begin(), script.freed_blob.end(), [](auto b) { return b == 0; }));
}

// An empty blob is an item that holds the empty text, while no item at all loads as an empty
// optional instead of an error.
TEST_F(BackendTest, AnEmptyBlobIsTheEmptyTextAndNoItemIsNoFailure) {
    script.blob = bytes({});
    EXPECT_EQ(**backend.load(), "");
    script.blob.reset();
    auto loaded = backend.load();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(*loaded, std::nullopt);
}

TEST_F(BackendTest, BlobsThatAreNotUtf16AreRefused) {
    // A blob with an odd byte count or an unpaired or misordered surrogate is refused, and the
    // freed buffer is zeroed on this path too.
    const std::vector<std::uint8_t> blobs[] = {
        bytes({'{'}),                          // odd byte count
        bytes({'{', 0, '}'}),                  //
        bytes({0x3D, 0xD8}),                   // high surrogate at the end
        bytes({0x3D, 0xD8, 'a', 0}),           // high surrogate before a plain unit
        bytes({0x00, 0xDE, 0x3D, 0xD8}),       // low before high
        bytes({'a', 0, 0x00, 0xDC}),           // lone low surrogate
    };
    for (const auto& blob : blobs) {
        script.blob = blob;
        auto loaded = backend.load();
        ASSERT_FALSE(loaded);
        EXPECT_EQ(loaded.error().message, "Data is not UTF-8 encoded");
        EXPECT_TRUE(std::all_of(script.freed_blob.begin(), script.freed_blob.end(), [](auto b) { return b == 0; }));
    }
}

TEST_F(BackendTest, ReadFailuresCarryTheCodeText) {
    // Code 1312 gets its own access message; the other read codes share the generic failure prefix
    // followed by the code text.
    const std::pair<std::uint32_t, std::string> cases[] = {
        {1312, "Couldn't access platform secure storage: Windows ERROR_NO_SUCH_LOGON_SESSION"},
        {5, "Platform secure storage failure: Windows error code 5"},
        {87, "Platform secure storage failure: Windows ERROR_INVALID_PARAMETER"},
        {1004, "Platform secure storage failure: Windows ERROR_INVALID_FLAGS"},
        {2202, "Platform secure storage failure: Windows ERROR_BAD_USERNAME"},
    };
    for (const auto& [code, message] : cases) {
        script.read_code = code;
        auto loaded = backend.load();
        ASSERT_FALSE(loaded);
        EXPECT_EQ(loaded.error().message, message);
    }
}

TEST_F(BackendTest, WritesTheWholeRecordWithTheTextAsUtf16LittleEndian) {
    // Every field of the written record is pinned, so a change to any default shows up here; the
    // blob holds two bytes for each UTF-16 unit.
    ASSERT_TRUE(backend.store("{\"\xc3\xa9\":\"\xf0\x9f\x98\x80\"}"));
    ASSERT_EQ(script.written.size(), 1u);
    const Credential& record = script.written[0];
    EXPECT_EQ(record.flags, 0u);
    EXPECT_EQ(record.type, 1u);
    EXPECT_EQ(record.target_name, u"vault.dev.mondrevix.desktop");
    EXPECT_EQ(record.user_name, u"vault");
    EXPECT_EQ(record.persist, 3u);
    EXPECT_EQ(record.target_alias, u"");
    EXPECT_EQ(record.last_written, 0u);
    EXPECT_LE(record.comment.size(), 256u);
    EXPECT_EQ(record.blob, bytes({'{', 0, '"', 0, 0xE9, 0, '"', 0, ':', 0, '"', 0, 0x3D, 0xD8, 0x00, 0xDE, '"', 0, '}', 0}));
}

TEST_F(BackendTest, TheBlobHoldsAtMost1280CodeUnits) {
    // Builds a one-member object with the given number of UTF-16 units. The frame takes eight
    // units and a four-byte UTF-8 tail takes two. For example, 1280 units means 1272 x characters,
    // which gives a 2560-byte blob.
    auto text_of = [](std::size_t units, const std::string& tail = "") {
        return "{\"a\":\"" + std::string(units - 8 - (tail.empty() ? 0 : 2), 'x') + tail + "\"}";
    };
    ASSERT_TRUE(backend.store(text_of(1280)));
    EXPECT_EQ(script.written.back().blob.size(), 2560u);
    // Both cases are 1281 units long; the second one ends on a pair, so it has only 1280
    // characters and is refused only because the limit counts UTF-16 units.
    const std::string refused[] = {text_of(1281), text_of(1281, "\xf0\x9f\x98\x80")};
    for (const auto& text : refused) {
        auto stored = backend.store(text);
        ASSERT_FALSE(stored);
        EXPECT_EQ(stored.error().message, "Attribute 'password encoded as UTF-16' is longer than platform limit of 2560 chars");
    }
    // Refused texts never reach the store.
    EXPECT_EQ(script.written.size(), 1u);
}

TEST_F(BackendTest, WriteFailuresCarryTheCodeText) {
    // On write, code 1168 gives a not-found message and 1312 gives the access message; other codes
    // fall back to the generic prefix with the code text.
    const std::pair<std::uint32_t, std::string> cases[] = {
        {1168, "No matching entry found in secure storage"},
        {1312, "Couldn't access platform secure storage: Windows ERROR_NO_SUCH_LOGON_SESSION"},
        {87, "Platform secure storage failure: Windows ERROR_INVALID_PARAMETER"},
        {1359, "Platform secure storage failure: Windows error code 1359"},
    };
    for (const auto& [code, message] : cases) {
        script.write_code = code;
        auto stored = backend.store("{}");
        ASSERT_FALSE(stored);
        EXPECT_EQ(stored.error().message, message);
    }
}

}  // namespace
