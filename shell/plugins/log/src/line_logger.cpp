#include "trellis/plugins/log/line_logger.hpp"

#include <chrono>

#include "trellis/plugins/log/line.hpp"

namespace trellis::plugins::log {

LineLogger::LineLogger(int stream, LogFile file) : stream_(stream), file_(std::move(file)) {}

void LineLogger::write(trellis::log::Level level, std::string_view target, std::string_view message) {
    const std::string line = format_line(level, target, message, std::chrono::system_clock::now());
    stream_.write(line);
    file_.write(line);
}

// The stream is written unbuffered, so only kept file lines can be pending.
void LineLogger::flush() { file_.flush(); }

}  // namespace trellis::plugins::log
