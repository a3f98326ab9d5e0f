// Keys and signatures made by the minisign tool in a private folder, never the project's key.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "minisign_tool.hpp"
#include "trellis/plugins/updater/minisign.hpp"

namespace updater = trellis::plugins::updater;
namespace fs = std::filesystem;
using minisign_tool::base64;
using minisign_tool::read_text;
using minisign_tool::unbase64;
using minisign_tool::write_text;

namespace {

// Replaces line `index` of a signature text.
std::string with_line(const std::string& text, std::size_t index, const std::function<std::string(std::string)>& change) {
    std::string result, line;
    std::size_t number = 0;
    for (std::size_t start = 0; start < text.size(); ++number) {
        std::size_t end = text.find('\n', start);
        line = text.substr(start, end - start);
        result += (number == index ? change(line) : line) + "\n";
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return result;
}

std::string flip_decoded_byte(const std::string& line, std::size_t at) {
    std::string bytes = unbase64(line);
    bytes[at] = static_cast<char>(bytes[at] ^ 1);
    return base64(bytes);
}

class MinisignTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        folder = fs::temp_directory_path() / ("minisign-test-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        for (const char* name : {"own", "other"}) minisign_tool::make_key(folder, name);
        write_text(folder / "installer", "#!/bin/sh\necho installed\n");
        const std::string comment = "mondrevix version:0.17.0";
        minisign_tool::sign(folder, "own", folder / "installer", folder / "prehashed.sig", comment);
        minisign_tool::sign(folder, "own", folder / "installer", folder / "legacy.sig", comment, minisign_tool::Form::Legacy);
        minisign_tool::sign(folder, "other", folder / "installer", folder / "other.sig", comment);
    }
    static void TearDownTestSuite() { fs::remove_all(folder); }

    static updater::PublicKey own_key() {
        auto key = updater::parse_public_key(base64(read_text(folder / "own.pub")));
        EXPECT_TRUE(key) << key.error().message;
        return *key;
    }

    static inline fs::path folder;
};

TEST_F(MinisignTest, ChecksFilesAgainstSignaturesOfTheTool) {
    const std::string prehashed = read_text(folder / "prehashed.sig"), legacy = read_text(folder / "legacy.sig");
    const std::string file = read_text(folder / "installer");
    std::string changed_file = file;
    changed_file[3] ^= 1;
    struct Case {
        const char* what;
        std::string signature;
        std::string file;
        std::string error;  // empty: verified
    };
    const Case cases[] = {
        {"prehashed", prehashed, file, ""},
        {"legacy", legacy, file, ""},
        {"prehashed, as base64 of the text", base64(prehashed), file, ""},
        {"by another key", read_text(folder / "other.sig"), file, "the signature was made by another key (key id "},
        {"prehashed, file changed by one byte", prehashed, changed_file, "the signature does not match the file"},
        {"legacy, file changed by one byte", legacy, changed_file, "the signature does not match the file"},
        {"file cut short", prehashed, file.substr(0, file.size() - 1), "the signature does not match the file"},
        {"signature changed by one byte", with_line(prehashed, 1, [](auto l) { return flip_decoded_byte(l, 40); }),
         file, "the signature does not match the file"},
        {"trusted comment changed", with_line(prehashed, 2, [](auto l) { return l + "!"; }), file,
         "the signature's trusted comment is not signed by the key"},
        {"global signature changed by one byte", with_line(prehashed, 3, [](auto l) { return flip_decoded_byte(l, 5); }),
         file, "the signature's trusted comment is not signed by the key"},
    };
    const auto key = own_key();
    for (const auto& c : cases) {
        auto signature = updater::parse_signature(c.signature);
        ASSERT_TRUE(signature) << c.what << ": " << signature.error().message;
        write_text(folder / "checked", c.file);
        auto on_file = updater::verify_file(key, *signature, folder / "checked");
        auto in_memory = updater::verify(
            key, *signature, {reinterpret_cast<const std::uint8_t*>(c.file.data()), c.file.size()});
        for (const auto* result : {&on_file, &in_memory}) {
            std::string outcome = result->ok() ? "" : result->error().message;
            EXPECT_TRUE(c.error.empty() ? outcome.empty() : outcome.starts_with(c.error)) << c.what << ": " << outcome;
        }
    }
}

TEST_F(MinisignTest, TheKeyIdOfAnotherKeyIsNamedAsTheToolPrintsIt) {
    auto other = updater::parse_signature(read_text(folder / "other.sig"));
    ASSERT_TRUE(other);
    const std::string other_pub = read_text(folder / "other.pub"), own_pub = read_text(folder / "own.pub");
    auto id_in = [](const std::string& pub) {
        const auto start = pub.find("key ") + 4;
        return pub.substr(start, pub.find('\n', start) - start);
    };
    auto result = updater::verify_file(own_key(), *other, folder / "installer");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "the signature was made by another key (key id " + id_in(other_pub) +
                                          ", expected " + id_in(own_pub) + ")");
}

TEST_F(MinisignTest, RefusesMalformedKeysAndSignatures) {
    const std::string pub = read_text(folder / "own.pub"), sig = read_text(folder / "prehashed.sig");
    const std::string key_line = pub.substr(pub.find('\n') + 1, pub.find('\n', pub.find('\n') + 1) - pub.find('\n') - 1);
    const std::string short_key = "untrusted comment: k\n" + base64(unbase64(key_line).substr(0, 41)) + "\n";
    const std::string long_key = "untrusted comment: k\n" + base64(unbase64(key_line) + "x") + "\n";
    std::string other_algorithm = unbase64(key_line);
    other_algorithm[1] = 'X';
    struct Case {
        const char* what;
        std::string key_config;  // base64 of the key text, as the configuration holds it
        std::string error;
    };
    const Case key_cases[] = {
        {"not base64", "not base64!", "the public key is not valid base64"},
        {"base64 of one line", base64("RWQ" + key_line), "the public key is not a minisign public key"},
        {"key line not base64", base64("untrusted comment: k\n%%%%\n"), "the public key's key line is not valid base64"},
        {"41 bytes", base64(short_key), "the public key has 41 bytes, not 42"},
        {"43 bytes", base64(long_key), "the public key has 43 bytes, not 42"},
        {"other algorithm", base64("untrusted comment: k\n" + base64(other_algorithm) + "\n"),
         "the public key is not an Ed25519 minisign key"},
    };
    for (const auto& c : key_cases) {
        auto key = updater::parse_public_key(c.key_config);
        ASSERT_FALSE(key) << c.what;
        EXPECT_TRUE(key.error().message.starts_with(c.error)) << c.what << ": " << key.error().message;
    }

    const Case signature_cases[] = {
        {"empty", "", "the signature is not a minisign signature"},
        {"not base64", "RWQ*", "the signature is neither a minisign signature nor valid base64"},
        {"three lines", sig.substr(0, sig.rfind('\n', sig.size() - 2) + 1), "the signature is not a minisign signature"},
        {"signature line not base64", with_line(sig, 1, [](auto l) { return l.substr(1); }),
         "the signature line is not valid base64"},
        {"signature line cut", with_line(sig, 1, [](auto l) { return base64(unbase64(l).substr(0, 73)); }),
         "the signature has 73 bytes, not 74"},
        {"unknown algorithm", with_line(sig, 1, [](auto l) { auto b = unbase64(l); b[0] = 'X'; return base64(b); }),
         "the signature's algorithm is not supported"},
        {"global signature not base64", with_line(sig, 3, [](auto l) { return l + "*"; }),
         "the signature's global signature is not valid base64"},
        {"no trusted comment", with_line(sig, 2, [](auto l) { return l.substr(1); }),
         "the signature is not a minisign signature"},
    };
    for (const auto& c : signature_cases) {
        auto signature = updater::parse_signature(c.key_config);
        ASSERT_FALSE(signature) << c.what;
        EXPECT_TRUE(signature.error().message.starts_with(c.error)) << c.what << ": " << signature.error().message;
    }
}

}  // namespace
