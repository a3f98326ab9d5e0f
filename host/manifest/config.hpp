#pragma once
// The host's built-in configuration: every value is fixed when the host is built.

#include <string>

#include "trellis/config.hpp"

namespace app_lib {

std::string content_security_policy();
trellis::BuiltInConfig built_in_config();

}  // namespace app_lib
