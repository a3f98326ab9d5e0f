#include "url/percent.hpp"

namespace trellis::url {

bool in_encode_set(unsigned char byte, EncodeSet set) {
    if (byte < 0x20 || byte > 0x7E) return true;
    auto any_of = [byte](std::string_view bytes) { return bytes.find(static_cast<char>(byte)) != bytes.npos; };
    switch (set) {
    case EncodeSet::C0Control: return false;
    case EncodeSet::Fragment: return any_of(" \"<>`");
    case EncodeSet::Query: return any_of(" \"#<>");
    case EncodeSet::SpecialQuery: return any_of(" \"#<>'");
    case EncodeSet::Path: return any_of(" \"#<>?^`{}");
    case EncodeSet::Userinfo: return any_of(" \"#<>?^`{}/:;=@[\\]|");
    }
    return true;
}

void percent_encode(std::string_view input, EncodeSet set, std::string& out) {
    static constexpr char digits[] = "0123456789ABCDEF";
    for (char c : input) {
        auto byte = static_cast<unsigned char>(c);
        if (!in_encode_set(byte, set)) {
            out += c;
            continue;
        }
        out += '%';
        out += digits[byte >> 4];
        out += digits[byte & 0xF];
    }
}

}  // namespace trellis::url
