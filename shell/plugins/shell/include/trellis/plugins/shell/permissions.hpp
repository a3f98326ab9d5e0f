#pragma once

#include "trellis/acl.hpp"

namespace trellis::plugins::shell {

// The plug-in's permission catalogue, "shell".
acl::PermissionCatalogue permissions();

}  // namespace trellis::plugins::shell
