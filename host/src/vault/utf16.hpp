#pragma once
// UTF-8 text to UTF-16 code units and back; the credential store keeps UTF-16.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace app_lib::vault {

// The number of UTF-16 code units of a UTF-8 text: two for a character outside the Basic
// Multilingual Plane. A byte that starts no valid sequence counts as one replacement character.
std::size_t utf16_length(std::string_view text);

// Invalid UTF-8 becomes U+FFFD, one per byte that starts no valid sequence.
std::u16string to_utf16(std::string_view text);

// Strict: nothing when a surrogate is unpaired.
std::optional<std::string> from_utf16(std::u16string_view units);

}  // namespace app_lib::vault
