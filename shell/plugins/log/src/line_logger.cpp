#include "trellis/plugins/log/line_logger.hpp"

#include <chrono>

#include "trellis/plugins/log/line.hpp"

namespace trellis::plugins::log {
namespace {

// A thread that logged one very long record does not keep its memory.
constexpr std::size_t kept_buffer_size = 64 * 1024;

}  // namespace

LineLogger::LineLogger(int stream, LogFile file) : stream_(stream), file_(std::move(file)) {}

void LineLogger::write(trellis::log::Level level, std::string_view target, std::string_view message) {
    // One buffer per thread: a record costs no allocation once the thread has logged a line as long.
    thread_local std::string line;
    format_line_into(line, level, target, message, std::chrono::system_clock::now());
    stream_.write(line);
    file_.write(line);
    if (line.capacity() > kept_buffer_size) std::string().swap(line);
}

// The stream is written unbuffered, so only kept file lines can be pending.
void LineLogger::flush() { file_.flush(); }

}  // namespace trellis::plugins::log
