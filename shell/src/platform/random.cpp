/*
 * Fills a buffer from the kernel's getrandom source, calling again until every byte is filled,
 * since one call may return fewer bytes than asked.
 */
#include "trellis/random.hpp"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace trellis {

Result<void> random_bytes(std::span<unsigned char> bytes) {
    for (std::size_t filled = 0; filled < bytes.size();) {
        ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        // A signal interrupted the call, so retry.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return Error{std::string("the system's random source failed: ") + std::strerror(errno)};
        filled += static_cast<std::size_t>(got);
    }
    return {};
}

}  // namespace trellis
