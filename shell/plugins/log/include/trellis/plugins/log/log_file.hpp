#pragma once
// The size-limited log file. Not locked: its owner serialises the calls.

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <utility>

#include "trellis/plugins/log/descriptor.hpp"
#include "trellis/result.hpp"

namespace trellis::plugins::log {

// Decimal, as users and support read it.
inline constexpr std::uint64_t max_log_file_size = 40000;

class LogFile {
public:
    // Opens the file for appending, creating it when missing. A file already at the maximum
    // size or larger is deleted and started anew; a smaller one is appended to.
    static Result<LogFile> open(std::filesystem::path path);

    // Appends the bytes whole. When the file is not empty and the bytes would take it past the
    // maximum size, the file is deleted and started anew first, so only a single longer line
    // ever makes the file larger than the maximum. After a failed rotation the file is opened
    // again by the next call.
    Result<void> append(std::string_view bytes);

    const std::filesystem::path& path() const { return path_; }

private:
    explicit LogFile(std::filesystem::path path) : path_(std::move(path)) {}
    Result<void> reopen();
    Result<void> rotate();
    Result<void> write_whole(std::string_view bytes);

    std::filesystem::path path_;
    Descriptor file_;
    std::uint64_t size_ = 0;
};

}  // namespace trellis::plugins::log
