#pragma once
// What the host makes of a link of its own scheme: the log record and the links of an event's
// payload. Pure functions.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "trellis/url.hpp"

namespace app_lib {

// "deep link: " + scheme + "://" + host + path; never the user name, password, port, query or
// fragment.
std::string deep_link_record(const trellis::Url& link);

// The links of a "deep-link://new-url" payload: a JSON array of absolute-URL texts (white space
// after it allowed). Anything else gives none, even when some of its elements are links.
std::optional<std::vector<trellis::Url>> links_of_payload(std::string_view payload);

}  // namespace app_lib
