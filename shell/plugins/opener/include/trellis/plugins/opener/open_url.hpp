#pragma once
// Opening a URL that a page or the shell asks for with the desktop's default handler.

#include <string>
#include <string_view>

#include "trellis/acl.hpp"
#include "trellis/result.hpp"

namespace trellis::plugins::opener {

// The URL that opening `url` hands to the desktop: its serialization by the core's URL parser,
// which `check_url` judges, so case, default ports, userinfo and escapes cannot get round a
// pattern. A refusal is "Not allowed to open url {}" with the serialization, or with the text as
// given when it is no absolute URL or holds a control character. Safe from any thread.
Result<std::string> url_to_open(const acl::CommandScope& scope, std::string_view url);

// Checks `url` as `url_to_open` does and, when allowed, starts the desktop's default handler for
// it (the XDG default applications), never through a shell. Main thread.
Result<void> open_url(const acl::CommandScope& scope, std::string_view url);

}  // namespace trellis::plugins::opener
