/*
 * Draws the per-launch key as hex text from the system's random source and compares candidates
 * against it; `generate` can fail, and no key exists until it succeeds.
 */
#include "ipc/invoke_key.hpp"

#include <array>

#include "trellis/random.hpp"

namespace trellis::ipc {

Result<InvokeKey> InvokeKey::generate() {
    std::array<unsigned char, 32> bytes;
    if (auto drawn = random_bytes(bytes); !drawn)
        return Error{"no random bytes for the invoke key: " + drawn.error().message};
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char byte : bytes) {
        // Each byte becomes two digits, high nibble first: 0xa7 gives "a7", so the 32 bytes make
        // exactly 64 characters.
        text += digits[byte >> 4];
        text += digits[byte & 0xf];
    }
    return InvokeKey(std::move(text));
}

bool InvokeKey::matches(std::string_view candidate) const {
    if (candidate.size() != text_.size()) return false;
    // Differences are ORed together rather than returned at the first mismatch, so the loop always
    // runs the key's full length.
    unsigned char difference = 0;
    for (std::size_t i = 0; i < text_.size(); ++i)
        difference |= static_cast<unsigned char>(text_[i] ^ candidate[i]);
    return difference == 0;
}

}  // namespace trellis::ipc
