#pragma once
// The host of a URL: a domain (through IDNA to ASCII), an IPv4 or IPv6 address, or for schemes
// that are not special an opaque host. Returns the host as it is serialized.

#include <string>
#include <string_view>

#include "trellis/result.hpp"

namespace trellis::url {

enum class HostKind { Special, Opaque };

Result<std::string> parse_host(std::string_view input, HostKind kind);

}  // namespace trellis::url
