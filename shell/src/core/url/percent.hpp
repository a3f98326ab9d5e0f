#pragma once
// Percent-encoding of URL components, byte by byte: every byte of a multi-byte UTF-8 sequence is
// at least 0x80 and so always encoded, which makes this the same as encoding code points.

#include <string>
#include <string_view>

namespace trellis::url {

enum class EncodeSet { C0Control, Fragment, Query, SpecialQuery, Path, Userinfo };

bool in_encode_set(unsigned char byte, EncodeSet set);

void percent_encode(std::string_view input, EncodeSet set, std::string& out);

inline std::string percent_encoded(std::string_view input, EncodeSet set) {
    std::string out;
    percent_encode(input, set, out);
    return out;
}

}  // namespace trellis::url
