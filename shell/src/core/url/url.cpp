// The parser is the state machine of the web's URL parsing for absolute URLs, over UTF-8 bytes.

#include "trellis/url.hpp"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "percent_decode.hpp"
#include "url/host.hpp"
#include "url/percent.hpp"

namespace trellis {

namespace {

struct SpecialScheme {
    std::string_view name;
    std::optional<std::uint16_t> default_port;
};

constexpr std::array<SpecialScheme, 6> special_schemes{{
    {"ftp", 21}, {"file", std::nullopt}, {"http", 80}, {"https", 443}, {"ws", 80}, {"wss", 443}}};

const SpecialScheme* find_special(std::string_view scheme) {
    for (const auto& special : special_schemes)
        if (special.name == scheme) return &special;
    return nullptr;
}

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equals_lower(std::string_view text, std::string_view lowered) {
    if (text.size() != lowered.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (lower(text[i]) != lowered[i]) return false;
    return true;
}

bool single_dot(std::string_view segment) { return segment == "." || equals_lower(segment, "%2e"); }

bool double_dot(std::string_view segment) {
    return segment == ".." || equals_lower(segment, ".%2e") || equals_lower(segment, "%2e.") ||
           equals_lower(segment, "%2e%2e");
}

bool drive_letter(std::string_view text) {
    return text.size() == 2 && is_alpha(text[0]) && (text[1] == ':' || text[1] == '|');
}

bool normalized_drive_letter(std::string_view text) { return drive_letter(text) && text[1] == ':'; }

// Without leading and trailing C0 controls and spaces, and without any tab or newline.
std::string cleaned(std::string_view input) {
    auto is_c0_or_space = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
    while (!input.empty() && is_c0_or_space(input.front())) input.remove_prefix(1);
    while (!input.empty() && is_c0_or_space(input.back())) input.remove_suffix(1);
    std::string out;
    out.reserve(input.size());
    for (char c : input)
        if (c != '\t' && c != '\n' && c != '\r') out += c;
    return valid_utf8(out);
}

}  // namespace

class UrlParser {
public:
    explicit UrlParser(std::string_view input) : input_(cleaned(input)) {}

    Result<Url> run();

private:
    enum class State {
        SchemeStart, Scheme, SpecialAuthoritySlashes, SpecialAuthorityIgnoreSlashes, PathOrAuthority,
        Authority, Host, Port, File, FileSlash, FileHost, PathStart, Path, OpaquePath, Query, Fragment
    };
    static constexpr int eof = -1;

    int at(std::ptrdiff_t i) const {
        return i < static_cast<std::ptrdiff_t>(input_.size()) ? static_cast<unsigned char>(input_[static_cast<std::size_t>(i)]) : eof;
    }
    bool remaining_starts_with(char c) const { return at(pointer_ + 1) == c; }
    bool special() const { return special_ != nullptr; }
    // The ends of the authority and of the path: "/", "?", "#" and for special schemes "\".
    bool ends_authority(int c) const { return c == eof || c == '/' || c == '?' || c == '#' || (special() && c == '\\'); }
    bool slash(int c) const { return c == '/' || (special() && c == '\\'); }

    std::optional<Error> step(int c);
    std::optional<Error> end_path_segment(int c);
    void shorten_path();

    std::string input_;
    std::ptrdiff_t pointer_ = 0;
    State state_ = State::SchemeStart;
    std::string buffer_;
    bool at_sign_seen_ = false, inside_brackets_ = false, password_token_seen_ = false, port_digits_ = false;
    std::uint32_t port_value_ = 0;
    const SpecialScheme* special_ = nullptr;
    std::vector<std::string> segments_;
    Url url_;
};

Result<Url> UrlParser::run() {
    for (;; ++pointer_) {
        if (auto error = step(at(pointer_))) return *error;
        if (pointer_ >= static_cast<std::ptrdiff_t>(input_.size())) break;
    }
    if (!url_.opaque_path_) {
        for (const auto& segment : segments_) url_.path_ += '/' + segment;
    }
    return std::move(url_);
}

std::optional<Error> UrlParser::step(int c) {
    const char ch = static_cast<char>(c);
    switch (state_) {
    case State::SchemeStart:
        if (c != eof && is_alpha(ch)) {
            buffer_ += lower(ch);
            state_ = State::Scheme;
            return std::nullopt;
        }
        return make_error("the URL has no scheme");
    case State::Scheme:
        if (c != eof && (is_alpha(ch) || is_digit(ch) || ch == '+' || ch == '-' || ch == '.')) {
            buffer_ += lower(ch);
            return std::nullopt;
        }
        if (c != ':') return make_error("the URL has no scheme");
        url_.scheme_ = std::exchange(buffer_, {});
        special_ = find_special(url_.scheme_);
        if (url_.scheme_ == "file") {
            state_ = State::File;
        } else if (special()) {
            state_ = State::SpecialAuthoritySlashes;
        } else if (remaining_starts_with('/')) {
            state_ = State::PathOrAuthority;
            ++pointer_;
        } else {
            url_.opaque_path_ = true;
            state_ = State::OpaquePath;
        }
        return std::nullopt;
    case State::SpecialAuthoritySlashes:
        state_ = State::SpecialAuthorityIgnoreSlashes;
        if (c == '/' && remaining_starts_with('/'))
            ++pointer_;
        else
            --pointer_;
        return std::nullopt;
    case State::SpecialAuthorityIgnoreSlashes:
        if (c != '/' && c != '\\') {
            state_ = State::Authority;
            --pointer_;
        }
        return std::nullopt;
    case State::PathOrAuthority:
        if (c == '/') {
            state_ = State::Authority;
        } else {
            state_ = State::Path;
            --pointer_;
        }
        return std::nullopt;
    case State::Authority:
        if (c == '@') {
            if (at_sign_seen_) buffer_.insert(0, "%40");
            at_sign_seen_ = true;
            for (char byte : buffer_) {
                if (byte == ':' && !password_token_seen_) {
                    password_token_seen_ = true;
                    continue;
                }
                url::percent_encode(std::string_view(&byte, 1), url::EncodeSet::Userinfo,
                                    password_token_seen_ ? url_.password_ : url_.username_);
            }
            buffer_.clear();
        } else if (ends_authority(c)) {
            if (at_sign_seen_ && buffer_.empty()) return make_error("the URL has user information but no host");
            pointer_ -= static_cast<std::ptrdiff_t>(buffer_.size()) + 1;
            buffer_.clear();
            state_ = State::Host;
        } else {
            buffer_ += ch;
        }
        return std::nullopt;
    case State::Host:
        if (c == ':' && !inside_brackets_) {
            if (buffer_.empty()) return make_error("the URL has a port but no host");
        } else if (ends_authority(c)) {
            --pointer_;
            if (special() && buffer_.empty()) return make_error("the URL has no host");
        } else {
            if (c == '[') inside_brackets_ = true;
            if (c == ']') inside_brackets_ = false;
            buffer_ += ch;
            return std::nullopt;
        }
        {
            auto host = url::parse_host(buffer_, special() ? url::HostKind::Special : url::HostKind::Opaque);
            if (!host) return make_error("the URL's host is invalid: " + host.error().message);
            url_.host_ = std::move(*host);
            buffer_.clear();
            state_ = c == ':' ? State::Port : State::PathStart;
        }
        return std::nullopt;
    case State::Port:
        if (c != eof && is_digit(ch)) {
            // Saturates just past the largest port, so that a long number is refused, not wrapped.
            port_value_ = std::min<std::uint32_t>(port_value_ * 10 + static_cast<std::uint32_t>(ch - '0'), 65536);
            port_digits_ = true;
            return std::nullopt;
        }
        if (!ends_authority(c)) return make_error("the URL's port is not a number");
        if (port_value_ > 65535) return make_error("the URL's port is out of range");
        if (port_digits_ && (!special_ || special_->default_port != port_value_))
            url_.port_ = static_cast<std::uint16_t>(port_value_);
        state_ = State::PathStart;
        --pointer_;
        return std::nullopt;
    case State::File:
        url_.host_ = "";
        if (c == '/' || c == '\\') {
            state_ = State::FileSlash;
        } else {
            state_ = State::Path;
            --pointer_;
        }
        return std::nullopt;
    case State::FileSlash:
        if (c == '/' || c == '\\') {
            state_ = State::FileHost;
        } else {
            state_ = State::Path;
            --pointer_;
        }
        return std::nullopt;
    case State::FileHost:
        if (!ends_authority(c)) {
            buffer_ += ch;
            return std::nullopt;
        }
        --pointer_;
        if (drive_letter(buffer_)) {
            // "file://c:/x" names a drive, not a host: the letter becomes the first path segment.
            state_ = State::Path;
            return std::nullopt;
        }
        if (!buffer_.empty()) {
            auto host = url::parse_host(buffer_, url::HostKind::Special);
            if (!host) return make_error("the URL's host is invalid: " + host.error().message);
            url_.host_ = *host == "localhost" ? "" : std::move(*host);
        }
        buffer_.clear();
        state_ = State::PathStart;
        return std::nullopt;
    case State::PathStart:
        if (special()) {
            state_ = State::Path;
            if (c != '/' && c != '\\') --pointer_;
        } else if (c == '?') {
            url_.query_ = "";
            state_ = State::Query;
        } else if (c == '#') {
            url_.fragment_ = "";
            state_ = State::Fragment;
        } else if (c != eof) {
            state_ = State::Path;
            if (c != '/') --pointer_;
        }
        return std::nullopt;
    case State::Path:
        if (c == eof || slash(c) || c == '?' || c == '#') return end_path_segment(c);
        url::percent_encode(std::string_view(&ch, 1), url::EncodeSet::Path, buffer_);
        return std::nullopt;
    case State::OpaquePath:
        if (c == '?') {
            url_.query_ = "";
            state_ = State::Query;
        } else if (c == '#') {
            url_.fragment_ = "";
            state_ = State::Fragment;
        } else if (c == ' ' && (remaining_starts_with('?') || remaining_starts_with('#'))) {
            // Otherwise the space would end the path once query or fragment are removed.
            url_.path_ += "%20";
        } else if (c != eof) {
            url::percent_encode(std::string_view(&ch, 1), url::EncodeSet::C0Control, url_.path_);
        }
        return std::nullopt;
    case State::Query:
        if (c == '#' || c == eof) {
            url::percent_encode(buffer_, special() ? url::EncodeSet::SpecialQuery : url::EncodeSet::Query, *url_.query_);
            buffer_.clear();
            if (c == '#') {
                url_.fragment_ = "";
                state_ = State::Fragment;
            }
        } else {
            buffer_ += ch;
        }
        return std::nullopt;
    case State::Fragment:
        if (c != eof) url::percent_encode(std::string_view(&ch, 1), url::EncodeSet::Fragment, *url_.fragment_);
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<Error> UrlParser::end_path_segment(int c) {
    if (double_dot(buffer_)) {
        shorten_path();
        if (!slash(c)) segments_.emplace_back();
    } else if (single_dot(buffer_)) {
        if (!slash(c)) segments_.emplace_back();
    } else {
        if (url_.scheme_ == "file" && segments_.empty() && drive_letter(buffer_)) buffer_[1] = ':';
        segments_.push_back(buffer_);
    }
    buffer_.clear();
    if (c == '?') {
        url_.query_ = "";
        state_ = State::Query;
    } else if (c == '#') {
        url_.fragment_ = "";
        state_ = State::Fragment;
    }
    return std::nullopt;
}

void UrlParser::shorten_path() {
    if (url_.scheme_ == "file" && segments_.size() == 1 && normalized_drive_letter(segments_[0])) return;
    if (!segments_.empty()) segments_.pop_back();
}

std::string Url::host() const {
    if (!host_) return "";
    return port_ ? *host_ + ':' + std::to_string(*port_) : *host_;
}

std::string Url::href() const {
    std::string out = scheme_ + ':';
    if (host_) {
        out += "//";
        if (!username_.empty() || !password_.empty()) {
            out += username_;
            if (!password_.empty()) out += ':' + password_;
            out += '@';
        }
        out += host();
    } else if (!opaque_path_ && path_.starts_with("//")) {
        // Keeps a path that starts with an empty segment from reading as a host.
        out += "/.";
    }
    out += path_;
    if (query_) out += '?' + *query_;
    if (fragment_) out += '#' + *fragment_;
    return out;
}

Result<Url> parse_url(std::string_view input) { return UrlParser(input).run(); }

}  // namespace trellis
