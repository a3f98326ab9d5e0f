#pragma once

#include <string>

#include "trellis/result.hpp"

namespace trellis::plugins::opener {

// Starts the desktop's default handler for the URI (main thread). The URI is one argument of
// the handler's command; no shell sees it.
Result<void> launch_default_handler(const std::string& uri);

}  // namespace trellis::plugins::opener
