/*
 * Parses minisign public keys and signatures and verifies data or files against them with
 * libsodium's Ed25519. Keys and signatures arrive as text, optionally base64 of the whole file,
 * are split into lines, and their base64 lines are decoded into fixed-size arrays. Each public
 * verify function first compares key ids, then initialises sodium, then checks the data's
 * signature and, only if that holds, the global signature over the signature and trusted comment.
 * "ED" signatures sign an unkeyed 64-byte BLAKE2b hash of the data; "Ed" ones sign the bytes
 * themselves.
 */
#include "trellis/plugins/updater/minisign.hpp"

#include <fcntl.h>
#include <sodium.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

namespace trellis::plugins::updater {
namespace {

constexpr std::string_view untrusted_prefix = "untrusted comment:";
constexpr std::string_view trusted_prefix = "trusted comment: ";
// A decoded key line is a two-byte algorithm tag, an eight-byte key id and the 32-byte key; a
// signature line holds a 64-byte signature instead of the key.
constexpr std::size_t key_line_size = 2 + 8 + 32;
constexpr std::size_t signature_line_size = 2 + 8 + 64;

void ensure_sodium() {
    // Picks the fastest implementations for this processor; thread-safe and cheap once done. It
    // fails only without a random source, which verification does not need.
    [[maybe_unused]] int ignored = sodium_init();
}

std::optional<std::string> decode_base64(std::string_view text) {
    // Every four characters decode to at most three bytes, plus three spare; 56 characters give
    // room for 45 bytes, trimmed to the decoded length below.
    std::string bytes(text.size() / 4 * 3 + 3, '\0');
    std::size_t length = 0;
    const char* end = nullptr;
    // The end check refuses text of which only a leading part is valid base64.
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(), text.size(),
                          nullptr, &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size())
        return std::nullopt;
    bytes.resize(length);
    return bytes;
}

std::string_view trim(std::string_view text) {
    const char* blank = " \t\r\n";
    std::size_t first = text.find_first_not_of(blank);
    // Text of blanks only trims to an empty view.
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(blank) - first + 1);
}

// The text's lines without line ends; a final line end adds no empty line.
std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> result;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A CRLF line end loses its '\r' as well: "a\r\nb\n" gives "a" and "b".
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        result.push_back(line);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    return result;
}

template <std::size_t N>
void copy_bytes(std::array<std::uint8_t, N>& out, std::string_view bytes) {
    // Copies exactly N bytes; every caller has checked the decoded size first, so the key line's
    // substr(10) is exactly 32 bytes.
    std::memcpy(out.data(), bytes.data(), N);
}

Result<void> check_key_id(const PublicKey& key, const Signature& signature) {
    // Checked before any signature maths, so a signature of another key is refused with both ids
    // in the message.
    if (signature.key_id != key.key_id)
        return Error{"the signature was made by another key (key id " + key_id_text(signature.key_id) +
                     ", expected " + key_id_text(key.key_id) + ")"};
    return {};
}

// The trusted comment is signed together with the data's signature.
Result<void> check_trusted_comment(const PublicKey& key, const Signature& signature) {
    // The global signature covers the 64 signature bytes followed by the trusted comment's text.
    std::vector<std::uint8_t> signed_part(signature.signature.begin(), signature.signature.end());
    signed_part.insert(signed_part.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
    if (crypto_sign_verify_detached(signature.global_signature.data(), signed_part.data(), signed_part.size(),
                                    key.key.data()) != 0)
        return Error{"the signature's trusted comment is not signed by the key"};
    return {};
}

// The data's signature first, then the trusted comment's, as minisign itself checks them.
Result<void> check_message(const PublicKey& key, const Signature& signature, const std::uint8_t* message,
                           std::size_t size) {
    if (crypto_sign_verify_detached(signature.signature.data(), message, size, key.key.data()) != 0)
        return Error{"the signature does not match the file"};
    return check_trusted_comment(key, signature);
}

// A file descriptor closed on every road out.
struct FileDescriptor {
    int fd;
    // A negative descriptor, from a failed open, is not closed.
    ~FileDescriptor() {
        if (fd >= 0) ::close(fd);
    }
};

Result<void> verify_prehashed(const PublicKey& key, const Signature& signature, int fd) {
    crypto_generichash_state state;
    // The same unkeyed 64-byte BLAKE2b hash that verify computes in one call, here built in 64 KiB
    // reads so memory stays fixed whatever the file's size.
    crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
    std::vector<std::uint8_t> buffer(64 * 1024);
    while (true) {
        ssize_t got = ::read(fd, buffer.data(), buffer.size());
        // A read interrupted by a signal is retried.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return Error{std::string("the file could not be read: ") + std::strerror(errno)};
        if (got == 0) break;
        crypto_generichash_update(&state, buffer.data(), static_cast<std::size_t>(got));
    }
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> hash;
    crypto_generichash_final(&state, hash.data(), hash.size());
    return check_message(key, signature, hash.data(), hash.size());
}

// The legacy form signs the bytes themselves: the file is mapped rather than read into memory.
Result<void> verify_legacy(const PublicKey& key, const Signature& signature, int fd) {
    struct stat status;
    if (::fstat(fd, &status) != 0) return Error{std::string("the file could not be read: ") + std::strerror(errno)};
    auto size = static_cast<std::size_t>(status.st_size);
    // Mapping zero bytes fails, so an empty file is checked as empty data directly.
    if (size == 0) return check_message(key, signature, nullptr, 0);
    void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (mapped == MAP_FAILED) return Error{std::string("the file could not be read: ") + std::strerror(errno)};
    auto result = check_message(key, signature, static_cast<const std::uint8_t*>(mapped), size);
    ::munmap(mapped, size);
    return result;
}

}  // namespace

Result<PublicKey> parse_public_key(std::string_view base64_text) {
    // The text is the whole key file in base64, as the plug-in's "pubkey" setting holds it.
    auto text = decode_base64(trim(base64_text));
    if (!text) return Error{"the public key is not valid base64"};
    return parse_public_key_file(*text);
}

Result<PublicKey> parse_public_key_file(std::string_view text) {
    auto all = lines(text);
    // Exactly two lines: a final line end adds none, but any further line, even a blank one, is
    // refused.
    if (all.size() != 2 || !all[0].starts_with(untrusted_prefix))
        return Error{"the public key is not a minisign public key (a comment line, then the key)"};
    auto bytes = decode_base64(trim(all[1]));
    if (!bytes) return Error{"the public key's key line is not valid base64"};
    if (bytes->size() != key_line_size)
        return Error{"the public key has " + std::to_string(bytes->size()) + " bytes, not " +
                     std::to_string(key_line_size)};
    // Only the "Ed" tag is accepted for keys; signatures may also carry "ED".
    if (bytes->substr(0, 2) != "Ed") return Error{"the public key is not an Ed25519 minisign key"};
    PublicKey key;
    copy_bytes(key.key_id, bytes->substr(2, 8));
    copy_bytes(key.key, bytes->substr(10));
    return key;
}

Result<Signature> parse_signature(std::string_view text) {
    std::string decoded;
    // Text that does not start with the untrusted comment is taken as base64 of the whole
    // signature file; decoded holds the bytes that text then views.
    if (!trim(text).starts_with(untrusted_prefix)) {
        auto bytes = decode_base64(trim(text));
        if (!bytes) return Error{"the signature is neither a minisign signature nor valid base64"};
        decoded = std::move(*bytes);
        text = decoded;
    }
    auto all = lines(text);
    // The four lines are the untrusted comment, the signature, the trusted comment and the global
    // signature.
    if (all.size() != 4 || !all[0].starts_with(untrusted_prefix) || !all[2].starts_with(trusted_prefix))
        return Error{"the signature is not a minisign signature (four lines with both comments)"};
    auto bytes = decode_base64(trim(all[1]));
    if (!bytes) return Error{"the signature line is not valid base64"};
    if (bytes->size() != signature_line_size)
        return Error{"the signature has " + std::to_string(bytes->size()) + " bytes, not " +
                     std::to_string(signature_line_size)};
    Signature signature;
    std::string_view algorithm = std::string_view(*bytes).substr(0, 2);
    // "ED" marks the prehashed form and "Ed" the legacy form; any other tag is refused.
    if (algorithm == "ED")
        signature.algorithm = SignatureAlgorithm::Prehashed;
    else if (algorithm == "Ed")
        signature.algorithm = SignatureAlgorithm::Legacy;
    else
        return Error{"the signature's algorithm is not supported"};
    copy_bytes(signature.key_id, std::string_view(*bytes).substr(2, 8));
    copy_bytes(signature.signature, std::string_view(*bytes).substr(10));
    // Kept untrimmed after its prefix, since the global signature covers exactly these bytes.
    signature.trusted_comment = std::string(all[2].substr(trusted_prefix.size()));
    auto global = decode_base64(trim(all[3]));
    if (!global) return Error{"the signature's global signature is not valid base64"};
    if (global->size() != signature.global_signature.size())
        return Error{"the signature's global signature has " + std::to_string(global->size()) + " bytes, not 64"};
    copy_bytes(signature.global_signature, *global);
    return signature;
}

std::string key_id_text(const KeyId& id) {
    // Minisign prints the id as a little-endian number without leading zeros.
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    // Bytes are read from last to first, two hex digits each, and leading zeros dropped: an id
    // beginning 0x34, 0x12 followed by zeros gives "1234".
    for (auto byte = id.rbegin(); byte != id.rend(); ++byte) {
        text += digits[*byte >> 4];
        text += digits[*byte & 15];
    }
    const auto first = text.find_first_not_of('0');
    return first == std::string::npos ? "0" : text.substr(first);
}

// Checks the key id and the trusted comment's signature only, with no data, so a comment can be
// checked before anything is downloaded.
Result<void> verify_comment(const PublicKey& key, const Signature& signature) {
    if (auto id = check_key_id(key, signature); !id) return id;
    ensure_sodium();
    return check_trusted_comment(key, signature);
}

Result<void> verify(const PublicKey& key, const Signature& signature, std::span<const std::uint8_t> data) {
    if (auto id = check_key_id(key, signature); !id) return id;
    ensure_sodium();
    // The prehashed form hashes the whole span in one call, matching what verify_prehashed streams
    // from a file.
    if (signature.algorithm == SignatureAlgorithm::Legacy)
        return check_message(key, signature, data.data(), data.size());
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> hash;
    crypto_generichash(hash.data(), hash.size(), data.data(), data.size(), nullptr, 0);
    return check_message(key, signature, hash.data(), hash.size());
}

Result<void> verify_file(const PublicKey& key, const Signature& signature, const std::filesystem::path& file) {
    if (auto id = check_key_id(key, signature); !id) return id;
    ensure_sodium();
    // O_CLOEXEC keeps the descriptor from being inherited by programs this process starts.
    FileDescriptor descriptor{::open(file.c_str(), O_RDONLY | O_CLOEXEC)};
    if (descriptor.fd < 0) return Error{std::string("the file could not be opened: ") + std::strerror(errno)};
    if (signature.algorithm == SignatureAlgorithm::Legacy) return verify_legacy(key, signature, descriptor.fd);
    return verify_prehashed(key, signature, descriptor.fd);
}

}  // namespace trellis::plugins::updater
