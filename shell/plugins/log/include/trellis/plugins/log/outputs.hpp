#pragma once
// The two places a line goes to, each behind its own lock held for a whole line, so that lines
// of different threads never interleave. Both are safe from any thread.

#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>

#include "trellis/guarded.hpp"
#include "trellis/plugins/log/log_file.hpp"

namespace trellis::plugins::log {

// A stream such as standard output that may have nobody reading it. A missing stream or one
// whose reader has gone discards the line without an error; the process is never signalled.
class StreamOutput {
public:
    // The descriptor is borrowed: standard output belongs to the process.
    explicit StreamOutput(int fd);
    void write(std::string_view line);

private:
    int fd_;
    bool may_break_pipe_;
    std::mutex mutex_;
};

// The log file. A line that cannot be written is reported on standard error and kept; kept
// lines go out first, in order, with the next line or flush. The newest kept lines are bounded
// by the file's maximum size, which is all a file could hold anyway; older ones are dropped.
class FileOutput {
public:
    explicit FileOutput(LogFile file);
    void write(std::string_view line);
    // Retries the kept lines.
    void flush();

private:
    struct State {
        LogFile file;
        std::deque<std::string> unwritten;
        std::size_t unwritten_bytes = 0;
    };
    static Result<void> write_unwritten(State& state);
    static void keep(State& state, std::string_view line);

    Guarded<State> state_;
};

}  // namespace trellis::plugins::log
