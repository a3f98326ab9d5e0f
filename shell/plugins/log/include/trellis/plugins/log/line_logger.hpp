#pragma once
// The logger the component installs: each record becomes one line, written to the stream and
// then to the log file. Safe from any thread.

#include "trellis/log.hpp"
#include "trellis/plugins/log/log_file.hpp"
#include "trellis/plugins/log/outputs.hpp"

namespace trellis::plugins::log {

class LineLogger final : public trellis::log::Logger {
public:
    // The stream is borrowed, normally standard output.
    LineLogger(int stream, LogFile file);

    // Takes only admitted records: the facade filters by level before anything is formatted.
    void write(trellis::log::Level level, std::string_view target, std::string_view message) override;
    void flush() override;

private:
    StreamOutput stream_;
    FileOutput file_;
};

}  // namespace trellis::plugins::log
