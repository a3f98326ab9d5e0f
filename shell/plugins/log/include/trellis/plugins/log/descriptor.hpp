#pragma once
// An owned file descriptor and the write loop the log outputs share.

#include <cstddef>
#include <string_view>

namespace trellis::plugins::log {

class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept;
    Descriptor& operator=(Descriptor&& other) noexcept;
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor();

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// Writes all bytes, resuming after short writes and interruptions. Returns 0, or the error
// number of the write that failed; `written` counts the bytes that got out before it.
int write_all(int fd, std::string_view bytes, std::size_t& written);

}  // namespace trellis::plugins::log
