#pragma once
// The vault's stored text: one compact JSON object of name to secret.

#include <map>
#include <string>
#include <string_view>

#include "trellis/result.hpp"

namespace app_lib::vault {

// Ordered by the names' bytes.
using SecretMap = std::map<std::string, std::string>;

// Members in the map's order, no whitespace, only the escapes JSON requires. Names and values are
// valid UTF-8: they come from JSON strings.
std::string write_stored_text(const SecretMap& secrets);

// Any JSON object whose member values are all strings; a NUL anywhere or a leading byte-order mark
// makes the text unreadable. Otherwise the error names what was wrong
// and, when it is known, ends with " at line N column M"; it never quotes the text itself.
trellis::Result<SecretMap> read_stored_text(std::string_view text);

}  // namespace app_lib::vault
