#pragma once

#include <string>
#include <string_view>

#include "trellis/utf8.hpp"

namespace trellis {

// Decodes "%XX" escapes; a "%" without two hex digits stays as it is. Byte sequences that are not
// UTF-8 become U+FFFD, one for each maximal invalid part.
std::string percent_decode(std::string_view text);

}  // namespace trellis
