#pragma once
// The process-wide logging facade. Records logged before a logger is installed are discarded.
// Every function is safe from any thread.

#include <memory>
#include <string_view>

#include "trellis/result.hpp"

namespace trellis::log {

enum class Level { Error = 1, Warn, Info, Debug, Trace };

// The most verbose level admitted; Off admits nothing.
enum class LevelFilter { Off, Error, Warn, Info, Debug, Trace };

// Receives every admitted record, from any thread.
class Logger {
public:
    virtual ~Logger() = default;
    virtual void write(Level level, std::string_view target, std::string_view message) = 0;
    // Returns once what was logged has reached every output.
    virtual void flush() = 0;
};

// Installs the logger for the whole process; only the first call succeeds. The logger is kept
// until the process ends, since any thread may log at any time.
Result<void> install(std::unique_ptr<Logger> logger, LevelFilter filter);

// Whether a record of this level would be written; check it before formatting a message.
bool enabled(Level level);
void write(Level level, std::string_view target, std::string_view message);
void flush();

inline void error(std::string_view target, std::string_view message) { write(Level::Error, target, message); }
inline void warn(std::string_view target, std::string_view message) { write(Level::Warn, target, message); }
inline void info(std::string_view target, std::string_view message) { write(Level::Info, target, message); }

}  // namespace trellis::log
