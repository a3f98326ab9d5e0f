// Fuzzes the URL parser: it must never crash, and a URL that it gives must serialize to printable
// ASCII that parses again to the same URL.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "trellis/url.hpp"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto url = trellis::parse_url(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!url) {
        require(!url.error().message.empty());
        return 0;
    }
    const std::string href = url->href();
    for (char c : href) require(c >= 0x20 && c <= 0x7E);
    require(href.starts_with(url->protocol()));

    auto again = trellis::parse_url(href);
    require(again.ok());
    require(again->href() == href);
    require(again->username() == url->username() && again->password() == url->password());
    require(again->host() == url->host() && again->hostname() == url->hostname() && again->port() == url->port());
    require(again->pathname() == url->pathname() && again->search() == url->search() && again->hash() == url->hash());
    return 0;
}
