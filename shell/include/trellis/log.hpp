#pragma once
// The process-wide logging facade. Records logged before a logger is installed are discarded.
// Every function is safe from any thread.

#include <string_view>

namespace trellis::log {

enum class Level { Error = 1, Warn, Info, Debug, Trace };

// Whether a record of this level would be written; check it before formatting a message.
bool enabled(Level level);
void write(Level level, std::string_view target, std::string_view message);

inline void error(std::string_view target, std::string_view message) { write(Level::Error, target, message); }
inline void warn(std::string_view target, std::string_view message) { write(Level::Warn, target, message); }
inline void info(std::string_view target, std::string_view message) { write(Level::Info, target, message); }

}  // namespace trellis::log
