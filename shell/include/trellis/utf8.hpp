#pragma once
// Text from outside the program, made fit for JSON and logs. Safe from any thread.

#include <string>
#include <string_view>

namespace trellis {

// The bytes with each maximal part that is not UTF-8 replaced by U+FFFD.
std::string valid_utf8(std::string_view bytes);

}  // namespace trellis
