/*
 * Parses, orders and prints semantic versions. parse_semver peels off the build after "+" and the
 * pre-release after "-", checks both as dot-separated identifiers, then requires exactly three
 * dot-separated numbers without leading zeros. compare_precedence orders by the three numbers and
 * then by pre-release, ignoring the build. to_string rebuilds the text.
 */
#include <algorithm>
#include <cctype>
#include <charconv>
#include <tuple>

#include "trellis/config.hpp"

namespace trellis {

namespace {

std::optional<std::uint64_t> parse_number(std::string_view text) {
    // "0" passes, but "01" and empty text fail. from_chars refuses a sign or a value past 64 bits.
    if (text.empty() || (text.size() > 1 && text.front() == '0')) return std::nullopt;
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

bool valid_identifiers(std::string_view text) {
    if (text.empty()) return false;
    std::size_t start = 0;
    while (true) {
        std::size_t dot = text.find('.', start);
        // With no dot, the length is npos, which takes the rest of the text.
        std::string_view part = text.substr(start, dot == std::string_view::npos ? dot : dot - start);
        if (part.empty()) return false;
        for (char c : part)
            if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-')) return false;
        if (dot == std::string_view::npos) return true;
        start = dot + 1;
    }
}

// Pre-release identifiers, dot-separated: numeric ones compare as numbers and sort before
// alphanumeric ones; a shorter list that is a prefix of a longer one sorts first.
std::strong_ordering compare_pre_release(std::string_view a, std::string_view b) {
    while (true) {
        // When either list runs out, the empty one sorts first because false < true. For example,
        // "alpha" against "alpha.1" reaches an empty a with b holding "1", giving less.
        if (a.empty() || b.empty()) return !a.empty() <=> !b.empty();
        std::string_view left = a.substr(0, a.find('.')), right = b.substr(0, b.find('.'));
        auto left_number = parse_number(left), right_number = parse_number(right);
        std::strong_ordering order = std::strong_ordering::equal;
        if (left_number && right_number)
            order = *left_number <=> *right_number;
        else if (left_number || right_number)
            order = left_number ? std::strong_ordering::less : std::strong_ordering::greater;
        else
            order = left.compare(right) <=> 0;
        if (order != 0) return order;
        // min keeps the last identifier, which has no dot after it, from stepping past the end.
        a.remove_prefix(std::min(a.size(), left.size() + 1));
        b.remove_prefix(std::min(b.size(), right.size() + 1));
    }
}

}  // namespace

std::strong_ordering compare_precedence(const SemVer& a, const SemVer& b) {
    if (auto order = std::tie(a.major, a.minor, a.patch) <=> std::tie(b.major, b.minor, b.patch); order != 0)
        return order;
    // A release sorts after any of its pre-releases.
    if (a.pre.empty() || b.pre.empty()) return a.pre.empty() <=> b.pre.empty();
    return compare_pre_release(a.pre, b.pre);
}

std::optional<SemVer> parse_semver(std::string_view text) {
    SemVer version;
    // "+" is cut first, so a "-" inside build metadata stays there: "1.0.0+build-5" has no
    // pre-release.
    if (auto plus = text.find('+'); plus != std::string_view::npos) {
        version.build = std::string(text.substr(plus + 1));
        if (!valid_identifiers(version.build)) return std::nullopt;
        text = text.substr(0, plus);
    }
    if (auto dash = text.find('-'); dash != std::string_view::npos) {
        version.pre = std::string(text.substr(dash + 1));
        if (!valid_identifiers(version.pre)) return std::nullopt;
        text = text.substr(0, dash);
    }
    std::uint64_t* parts[] = {&version.major, &version.minor, &version.patch};
    for (std::size_t i = 0; i < 3; ++i) {
        std::size_t dot = text.find('.');
        if ((i < 2) == (dot == std::string_view::npos)) return std::nullopt;
        auto number = parse_number(text.substr(0, dot));
        if (!number) return std::nullopt;
        *parts[i] = *number;
        text = i < 2 ? text.substr(dot + 1) : std::string_view();
    }
    return version;
}

std::string to_string(const SemVer& version) {
    std::string text = std::to_string(version.major) + "." + std::to_string(version.minor) + "." +
                       std::to_string(version.patch);
    if (!version.pre.empty()) text += "-" + version.pre;
    if (!version.build.empty()) text += "+" + version.build;
    return text;
}

}  // namespace trellis
