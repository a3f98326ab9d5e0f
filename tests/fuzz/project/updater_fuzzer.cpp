// Fuzzes what the updater reads from outside: the release document, minisign signatures and
// public keys. Input: one selector byte, then the text. A signature that parses is also checked
// against a fixed key over the text, which must fail without a fault, and its trusted comment is
// read for the version it names.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "trellis/plugins/updater/minisign.hpp"
#include "trellis/plugins/updater/release.hpp"

namespace updater = trellis::plugins::updater;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 4) {
        case 0:
            if (auto release = updater::read_release(text)) (void)updater::is_newer(*release, {0, 16, 8});
            break;
        case 1:
            if (auto signature = updater::parse_signature(text)) {
                updater::PublicKey key;
                key.key_id = signature->key_id;
                if (updater::verify(key, *signature, {data, size})) std::abort();
                (void)updater::check_signed_version(signature->trusted_comment, {0, 17, 0});
            }
            break;
        case 2:
            (void)updater::parse_public_key(text);
            break;
        default:
            (void)updater::parse_public_key_file(text);
    }
    return 0;
}
