#include "trellis/log.hpp"

namespace trellis::log {

bool enabled(Level) { return false; }
void write(Level, std::string_view, std::string_view) {}

}  // namespace trellis::log
