#pragma once
// Absolute URLs parsed as the web view parses them, so that the host decides on the same URL
// that a page sees (deep links, the opener's scope, the updater's addresses).
//
// The accessors return what the page's URL object gives for the same text: `protocol()` is
// `URL.protocol` (with ":"), `scheme()` the same without ":", and `username()`, `password()`,
// `host()`, `hostname()`, `port()`, `pathname()`, `search()`, `hash()` and `href()` the
// properties of the same name. A default port of the scheme is dropped, so `port()` is then "".
// Relative references are not resolved: text without a scheme is an error.
//
// Input is UTF-8; text that is not valid UTF-8 is refused. Everything here is safe from any
// thread; a `Url` is a plain value.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "trellis/result.hpp"

namespace trellis {

class Url {
public:
    std::string scheme() const { return scheme_; }
    std::string protocol() const { return scheme_ + ':'; }
    std::string username() const { return username_; }
    std::string password() const { return password_; }
    std::string host() const;
    std::string hostname() const { return host_.value_or(""); }
    std::string port() const { return port_ ? std::to_string(*port_) : ""; }
    std::string pathname() const { return path_; }
    std::string search() const { return query_ && !query_->empty() ? '?' + *query_ : ""; }
    std::string hash() const { return fragment_ && !fragment_->empty() ? '#' + *fragment_ : ""; }
    std::string href() const;

private:
    friend class UrlParser;
    Url() = default;  // only the parser makes one

    std::string scheme_;
    std::string username_;
    std::string password_;
    std::optional<std::string> host_;  // serialized; none for "mondrevix:open"
    std::optional<std::uint16_t> port_;
    std::string path_;                 // serialized: "/a/b", or the opaque path as it is
    bool opaque_path_ = false;
    std::optional<std::string> query_;
    std::optional<std::string> fragment_;
};

Result<Url> parse_url(std::string_view input);

}  // namespace trellis
