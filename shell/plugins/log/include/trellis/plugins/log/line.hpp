#pragma once
// One record as one line of text.

#include <chrono>
#include <string>
#include <string_view>

#include "trellis/log.hpp"

namespace trellis::plugins::log {

// "ERROR", "WARN", "INFO", "DEBUG" or "TRACE".
std::string_view level_name(trellis::log::Level level);

// "[YYYY-MM-DD][HH:MM:SS][target][LEVEL] message" and a line feed, the time in UTC without
// fractions. The message is not escaped: line breaks in it start new lines.
std::string format_line(trellis::log::Level level, std::string_view target, std::string_view message,
                        std::chrono::system_clock::time_point time);

// The same line written into `line`, replacing its text and keeping its memory for the next one.
void format_line_into(std::string& line, trellis::log::Level level, std::string_view target,
                      std::string_view message, std::chrono::system_clock::time_point time);

}  // namespace trellis::plugins::log
