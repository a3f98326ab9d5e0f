/*
 * Owns a file descriptor that is closed on replacement or destruction, with each move leaving -1
 * in its source so only one owner closes it, and writes a buffer out in full.
 */
#include "trellis/plugins/log/descriptor.hpp"

#include <unistd.h>

#include <cerrno>
#include <utility>

namespace trellis::plugins::log {

Descriptor::Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept {
    if (this != &other) {
        // The held descriptor is closed before the other's is taken.
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

Descriptor::~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
}

int write_all(int fd, std::string_view bytes, std::size_t& written) {
    written = 0;
    while (written < bytes.size()) {
        ssize_t count = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (count > 0) {
            written += static_cast<std::size_t>(count);
        } else if (count == 0) {
            // A write of zero bytes is reported as EIO, so the loop cannot spin without progress.
            return EIO;
        } else if (errno != EINTR) {
            return errno;
        }
    }
    return 0;
}

}  // namespace trellis::plugins::log
