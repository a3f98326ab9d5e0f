#pragma once

#include <string>
#include <string_view>

namespace trellis {

// Decodes "%XX" escapes; a "%" without two hex digits stays as it is. Byte sequences that are not
// UTF-8 become U+FFFD, one for each maximal invalid part.
std::string percent_decode(std::string_view text);

// The bytes with each maximal part that is not UTF-8 replaced by U+FFFD.
std::string valid_utf8(std::string_view bytes);

}  // namespace trellis
