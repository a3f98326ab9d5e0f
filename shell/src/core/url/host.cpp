/*
 * Parses the host part of a URL into its serialized form. A bracketed host goes to the IPv6 parser
 * and is written back in compressed canonical form. An opaque host is only checked for forbidden
 * characters and percent-encoded. Any other host is percent-decoded, lowercased or converted to
 * ASCII through UTS #46 IDNA, and checked for forbidden bytes. If its last label looks numeric, it
 * is parsed as an IPv4 address and written in dotted decimal.
 */
#include "url/host.hpp"

#include <unicode/uidna.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "percent_decode.hpp"
#include "url/percent.hpp"

namespace trellis::url {
namespace {

// The explicit length makes the embedded NUL byte part of the set instead of ending it.
constexpr std::string_view forbidden_host = std::string_view("\0\t\n\r #/:<>?@[\\]^|", 17);

bool forbidden_domain_byte(char c) {
    auto byte = static_cast<unsigned char>(c);
    // Domain hosts also refuse C0 controls, DEL and "%", on top of the opaque-host set.
    return byte <= 0x1F || byte == 0x7F || c == '%' || forbidden_host.find(c) != forbidden_host.npos;
}

std::vector<std::string_view> split_dots(std::string_view text) {
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        auto dot = text.find('.', start);
        // At least one part is returned: "a..b" gives "a", "" and "b", and a trailing dot gives a
        // final empty part.
        parts.push_back(text.substr(start, dot == text.npos ? text.npos : dot - start));
        if (dot == text.npos) return parts;
        start = dot + 1;
    }
}

int digit_value(char c, int radix) {
    // 99 stands for a non-hex character and is above any radix used, so it maps to -1 just as a
    // digit too large for the radix does. For example, '8' in radix 8 gives -1.
    int value = c >= '0' && c <= '9' ? c - '0'
              : c >= 'a' && c <= 'f' ? c - 'a' + 10
              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                     : 99;
    return value < radix ? value : -1;
}

// One part of an IPv4 address: decimal, "0x" hex or leading-zero octal. Values past 2^32 are
// kept at 2^32 + 1, enough to be refused by every later check.
std::optional<std::uint64_t> ipv4_number(std::string_view text) {
    if (text.empty()) return std::nullopt;
    int radix = 10;
    // "0x" alone leaves empty text, which the loop reads as 0.
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        radix = 16;
    } else if (text.size() >= 2 && text[0] == '0') {
        text.remove_prefix(1);
        radix = 8;
    }
    constexpr std::uint64_t cap = (std::uint64_t{1} << 32) + 1;
    std::uint64_t value = 0;
    for (char c : text) {
        int digit = digit_value(c, radix);
        if (digit < 0) return std::nullopt;
        // Clamping at cap on every step keeps the multiplication from overflowing on long inputs.
        value = std::min(cap, value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(digit));
    }
    return value;
}

bool ends_in_number(std::string_view domain) {
    auto parts = split_dots(domain);
    // One trailing dot is ignored, so "1.2.3.4." ends in "4". An empty domain ends in no number.
    if (parts.back().empty()) {
        if (parts.size() == 1) return false;
        parts.pop_back();
    }
    auto last = parts.back();
    // An all-digit label counts however large it is, leaving parse_ipv4 to refuse it. A label like
    // "0x1f" counts only if it parses.
    if (!last.empty() && std::all_of(last.begin(), last.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return true;
    return ipv4_number(last).has_value();
}

Result<std::string> parse_ipv4(std::string_view domain) {
    auto parts = split_dots(domain);
    if (parts.back().empty() && parts.size() > 1) parts.pop_back();
    if (parts.size() > 4) return make_error("the IPv4 address has more than four parts");
    std::vector<std::uint64_t> numbers;
    for (auto part : parts) {
        auto number = ipv4_number(part);
        if (!number) return make_error("the IPv4 address has a part that is not a number");
        numbers.push_back(*number);
    }
    // Every part but the last must fit in one byte.
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
        if (numbers[i] > 255) return make_error("the IPv4 address has a part above 255");
    // The last part fills the bytes left over. With n parts it must stay below 2^(8*(5-n)), so
    // "1.2" allows up to 2^24-1 and a single part up to 2^32-1.
    if (numbers.back() >= (std::uint64_t{1} << (8 * (5 - numbers.size()))))
        return make_error("the IPv4 address is out of range");
    std::uint64_t address = numbers.back();
    // For example, "127.1" gives 127<<24 plus 1, written as 127.0.0.1.
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) {
        if (!out.empty()) out += '.';
        out += std::to_string((address >> shift) & 0xFF);
    }
    return out;
}

std::string serialize_ipv6(const std::array<std::uint16_t, 8>& pieces) {
    // The first longest run of two or more zero pieces is written as "::".
    int best = -1, best_length = 1;
    for (int i = 0; i < 8;) {
        int j = i;
        while (j < 8 && pieces[j] == 0) ++j;
        if (j - i > best_length) best = i, best_length = j - i;
        i = j == i ? i + 1 : j;
    }
    static constexpr char digits[] = "0123456789abcdef";
    std::string out = "[";
    for (int i = 0; i < 8; ++i) {
        if (i == best) {
            // A run at index 0 needs both colons, since elsewhere the previous piece already wrote
            // one. A run ending at piece 7 leaves "1::" because the loop then ends.
            out += i == 0 ? "::" : ":";
            i += best_length - 1;
            continue;
        }
        std::string piece;
        // Lowercase hex without leading zeros and with at least one digit: 0x00ab gives "ab" and 0
        // gives "0".
        for (unsigned value = pieces[i]; piece.empty() || value; value >>= 4) piece.insert(piece.begin(), digits[value & 0xF]);
        out += piece;
        if (i < 7) out += ':';
    }
    return out + ']';
}

Result<std::string> parse_ipv6(std::string_view text) {
    const Error invalid = make_error("the IPv6 address is invalid");
    std::array<std::uint16_t, 8> pieces{};
    int index = 0;
    std::optional<int> compress;
    std::size_t at = 0;
    auto c = [&](std::size_t i = 0) { return at + i < text.size() ? text[at + i] : '\0'; };
    auto more = [&] { return at < text.size(); };
    auto is_digit = [](char ch) { return ch >= '0' && ch <= '9'; };
    // A leading colon must begin "::". Both are consumed, and compress records index 1, where zero
    // pieces will be placed.
    if (c() == ':') {
        if (c(1) != ':') return invalid;
        at += 2;
        compress = ++index;
    }
    while (more()) {
        if (index == 8) return invalid;
        if (c() == ':') {
            if (compress) return invalid;
            ++at;
            compress = ++index;
            continue;
        }
        unsigned value = 0;
        int length = 0;
        // At most four hex digits make a piece. A fifth digit then fails the checks below, since
        // it is neither "." nor ":".
        while (length < 4 && more() && digit_value(c(), 16) >= 0) {
            value = value * 16 + static_cast<unsigned>(digit_value(c(), 16));
            ++at;
            ++length;
        }
        if (c() == '.') {
            // An IPv4 address in the last two pieces.
            if (length == 0 || index > 6) return invalid;
            at -= static_cast<std::size_t>(length);
            int seen = 0;
            while (more()) {
                if (seen > 0) {
                    if (c() != '.' || seen >= 4) return invalid;
                    ++at;
                }
                if (!is_digit(c())) return invalid;
                int part = -1;
                while (is_digit(c())) {
                    // A part that began with 0 may not go on, so "01" is refused.
                    if (part == 0) return invalid;
                    part = (part < 0 ? 0 : part * 10) + (c() - '0');
                    if (part > 255) return invalid;
                    ++at;
                }
                // Two decimal bytes fill each 16-bit piece, high byte first: "192.168" gives
                // 192*256+168 = 0xc0a8.
                pieces[index] = static_cast<std::uint16_t>(pieces[index] * 0x100 + part);
                if (++seen == 2 || seen == 4) ++index;
            }
            if (seen != 4) return invalid;
            break;
        }
        if (c() == ':') {
            ++at;
            if (!more()) return invalid;
        } else if (more()) {
            return invalid;
        }
        pieces[index++] = static_cast<std::uint16_t>(value);
    }
    if (compress) {
        // Moves the pieces parsed after "::" to the end, leaving zeros between. For example,
        // "1::2" has 2 at pieces[2] with compress 2, and one swap moves it to pieces[7], giving
        // 1:0:0:0:0:0:0:2.
        int swaps = index - *compress;
        for (index = 7; index != 0 && swaps > 0; --index, --swaps)
            std::swap(pieces[index], pieces[*compress + swaps - 1]);
    } else if (index != 8) {
        return invalid;
    }
    return serialize_ipv6(pieces);
}

struct IdnaClose {
    void operator()(UIDNA* idna) const { uidna_close(idna); }
};

// Non-transitional processing with the bidi and joiner checks; hyphen places and label lengths
// are not checked. The converter holds no state between calls and may be shared by threads.
const UIDNA* idna() {
    // The converter is opened once, on first use. If ICU fails, null is kept and every host that
    // needs IDNA is refused from then on.
    static const std::unique_ptr<UIDNA, IdnaClose> converter = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<UIDNA, IdnaClose> made(uidna_openUTS46(
            UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII, &status));
        return U_SUCCESS(status) ? std::move(made) : nullptr;
    }();
    return converter.get();
}

bool needs_idna(std::string_view domain) {
    for (char c : domain)
        if (static_cast<unsigned char>(c) >= 0x80) return true;
    for (auto label : split_dots(domain))
        if (label.size() >= 4 && (label[0] | 0x20) == 'x' && (label[1] | 0x20) == 'n' && label[2] == '-' && label[3] == '-')
            return true;
    return false;
}

Result<std::string> domain_to_ascii(const std::string& domain) {
    std::string ascii;
    if (!needs_idna(domain)) {
        ascii = domain;
        for (char& c : ascii)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    } else {
        const UIDNA* converter = idna();
        if (!converter) return make_error("the host needs IDNA, which is not available");
        // These UTS #46 error bits are tolerated; any other error bit refuses the host.
        constexpr std::uint32_t ignored = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                          UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                          UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
        // A first size guess. On overflow ICU reports the needed length, and the second attempt
        // uses it.
        ascii.resize(domain.size() * 4 + 64);
        for (int attempt = 0; attempt < 2; ++attempt) {
            UErrorCode status = U_ZERO_ERROR;
            UIDNAInfo info = UIDNA_INFO_INITIALIZER;
            int32_t length = uidna_nameToASCII_UTF8(converter, domain.data(), static_cast<int32_t>(domain.size()),
                                                    ascii.data(), static_cast<int32_t>(ascii.size()), &info, &status);
            if (status == U_BUFFER_OVERFLOW_ERROR) {
                ascii.resize(static_cast<std::size_t>(length));
                continue;
            }
            if (U_FAILURE(status) || (info.errors & ~ignored) != 0)
                return make_error("the host is not a valid international domain name");
            ascii.resize(static_cast<std::size_t>(length));
            break;
        }
    }
    if (ascii.empty()) return make_error("the host is empty");
    if (std::any_of(ascii.begin(), ascii.end(), forbidden_domain_byte))
        return make_error("the host contains a forbidden code point");
    return ascii;
}

}  // namespace

Result<std::string> parse_host(std::string_view input, HostKind kind) {
    if (input.starts_with('[')) {
        if (!input.ends_with(']') || input.size() < 2) return make_error("the IPv6 address has no closing \"]\"");
        return parse_ipv6(input.substr(1, input.size() - 2));
    }
    if (kind == HostKind::Opaque) {
        // Opaque hosts keep their case and are not decoded; only C0 controls get percent-encoded.
        if (input.find_first_of(forbidden_host) != input.npos) return make_error("the host contains a forbidden code point");
        return percent_encoded(input, EncodeSet::C0Control);
    }
    // Decoding comes before the ASCII step, so an escaped letter is lowercased and checked like a
    // plain one.
    auto ascii = domain_to_ascii(percent_decode(input));
    if (!ascii) return ascii;
    if (ends_in_number(*ascii)) return parse_ipv4(*ascii);
    return ascii;
}

}  // namespace trellis::url
