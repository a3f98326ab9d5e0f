#pragma once
// Minisign public keys and signatures, and checking a file against them. Plain functions over
// values, safe from any thread.

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "trellis/result.hpp"

namespace trellis::plugins::updater {

using KeyId = std::array<std::uint8_t, 8>;

struct PublicKey {
    KeyId key_id{};
    std::array<std::uint8_t, 32> key{};
};

enum class SignatureAlgorithm {
    Legacy,     // "Ed": the file's bytes are signed
    Prehashed,  // "ED": the file's BLAKE2b-512 hash is signed
};

struct Signature {
    SignatureAlgorithm algorithm = SignatureAlgorithm::Prehashed;
    KeyId key_id{};
    std::array<std::uint8_t, 64> signature{};
    std::string trusted_comment;
    std::array<std::uint8_t, 64> global_signature{};  // over `signature` and `trusted_comment`
};

// A key as the configuration holds it: base64 of the key file's text (an untrusted comment line,
// then the key line).
Result<PublicKey> parse_public_key(std::string_view base64_text);
// The key file's text itself.
Result<PublicKey> parse_public_key_file(std::string_view text);

// A signature file's text (four lines), or base64 of that text.
Result<Signature> parse_signature(std::string_view text);

// The key id as minisign prints it.
std::string key_id_text(const KeyId& id);

// Checks the key id and the trusted comment's global signature: whether the key signed the
// comment, which needs no data.
Result<void> verify_comment(const PublicKey& key, const Signature& signature);

// Checks the key id, the data, then the trusted comment's global signature.
Result<void> verify(const PublicKey& key, const Signature& signature, std::span<const std::uint8_t> data);
// The same for a file, read in pieces for prehashed signatures.
Result<void> verify_file(const PublicKey& key, const Signature& signature, const std::filesystem::path& file);

}  // namespace trellis::plugins::updater
