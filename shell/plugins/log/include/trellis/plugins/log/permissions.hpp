#pragma once

#include "trellis/acl.hpp"

namespace trellis::plugins::log {

// The plug-in's permission catalogue, "log".
acl::PermissionCatalogue permissions();

}  // namespace trellis::plugins::log
