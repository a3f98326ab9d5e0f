/*
 * Formats one log record as a line: fixed-width UTC date and time, then target, level name and
 * message. format_line_into reuses the caller's string; format_line wraps it to return a fresh
 * one.
 */
#include "trellis/plugins/log/line.hpp"

namespace trellis::plugins::log {
namespace {

// Writes exactly `width` digits, zero-padded and dropping higher ones: 7 at width 2 gives "07",
// and 12345 at width 4 gives "2345". The buffer allows widths up to 4.
void append_digits(std::string& out, unsigned value, int width) {
    char digits[4];
    for (int i = width - 1; i >= 0; --i) {
        digits[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    out.append(digits, static_cast<std::size_t>(width));
}

}  // namespace

std::string_view level_name(trellis::log::Level level) {
    using trellis::log::Level;
    switch (level) {
    case Level::Error: return "ERROR";
    case Level::Warn: return "WARN";
    case Level::Info: return "INFO";
    case Level::Debug: return "DEBUG";
    case Level::Trace: return "TRACE";
    }
    // Reached only for a value outside the five named levels, which gets an empty name.
    return "";
}

void format_line_into(std::string& line, trellis::log::Level level, std::string_view target,
                      std::string_view message, std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    // Calendar arithmetic on the system clock, which counts UTC: no time zone is consulted.
    const auto second = floor<seconds>(time);
    const auto day = floor<days>(second);
    const year_month_day date{day};
    // The time of day is the whole seconds since that day's midnight.
    const hh_mm_ss clock{second - day};
    const std::string_view name = level_name(level);

    line.clear();
    // 28 counts the fixed characters: "[", ten for the date, "][", eight for the time, "][", "][",
    // "] " and the line feed.
    line.reserve(28 + target.size() + name.size() + message.size());
    line += '[';
    append_digits(line, static_cast<unsigned>(static_cast<int>(date.year())), 4);
    line += '-';
    append_digits(line, static_cast<unsigned>(date.month()), 2);
    line += '-';
    append_digits(line, static_cast<unsigned>(date.day()), 2);
    line += "][";
    append_digits(line, static_cast<unsigned>(clock.hours().count()), 2);
    line += ':';
    append_digits(line, static_cast<unsigned>(clock.minutes().count()), 2);
    line += ':';
    append_digits(line, static_cast<unsigned>(clock.seconds().count()), 2);
    line += "][";
    line += target;
    line += "][";
    line += name;
    line += "] ";
    line += message;
    line += '\n';
}

std::string format_line(trellis::log::Level level, std::string_view target, std::string_view message,
                        std::chrono::system_clock::time_point time) {
    std::string line;
    format_line_into(line, level, target, message, time);
    return line;
}

}  // namespace trellis::plugins::log
