#pragma once
// Which URLs a page may open through "open_url".

#include <string_view>

#include "trellis/acl.hpp"
#include "trellis/result.hpp"

namespace trellis::plugins::opener {

// Allows a URL that a "url" glob of the allow list matches as a whole and no "url" glob of the
// deny list matches; otherwise the error is "Not allowed to open url {}". Entries without
// "url" are not about URLs and are skipped. Safe from any thread.
Result<void> check_url(const acl::CommandScope& scope, std::string_view url);

}  // namespace trellis::plugins::opener
