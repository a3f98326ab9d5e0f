#include "ipc/invoke_key.hpp"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace trellis::ipc {

Result<InvokeKey> InvokeKey::generate() {
    std::array<unsigned char, 32> bytes;
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return Error{std::string("no random bytes for the invoke key: ") + std::strerror(errno)};
        filled += static_cast<std::size_t>(got);
    }
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char byte : bytes) {
        text += digits[byte >> 4];
        text += digits[byte & 0xf];
    }
    return InvokeKey(std::move(text));
}

bool InvokeKey::matches(std::string_view candidate) const {
    if (candidate.size() != text_.size()) return false;
    unsigned char difference = 0;
    for (std::size_t i = 0; i < text_.size(); ++i)
        difference |= static_cast<unsigned char>(text_[i] ^ candidate[i]);
    return difference == 0;
}

}  // namespace trellis::ipc
