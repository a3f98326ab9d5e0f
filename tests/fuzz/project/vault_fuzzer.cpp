// Fuzzes what the vault reads back from the credential store: the stored text and the UTF-16
// decoding of the item's blob. Whatever reads must write back to the same map, and whatever
// decodes must encode back to the same code units.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "vault/stored_text.hpp"
#include "vault/utf16.hpp"

namespace {

using namespace app_lib::vault;

void require(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    if (auto secrets = read_stored_text(text)) {
        auto again = read_stored_text(write_stored_text(*secrets));
        require(again && *again == *secrets);
    } else {
        require(!secrets.error().message.empty());
    }

    std::u16string units(size / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i) units[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    if (auto decoded = from_utf16(units)) {
        require(to_utf16(*decoded) == units);
        require(utf16_length(*decoded) == units.size());
    }

    const std::u16string encoded = to_utf16(text);
    require(encoded.size() == utf16_length(text));
    require(from_utf16(encoded).has_value());
    return 0;
}
