#pragma once

#include "trellis/acl.hpp"

namespace trellis::plugins::process {

// The plug-in's permission catalogue, "process".
acl::PermissionCatalogue permissions();

}  // namespace trellis::plugins::process
