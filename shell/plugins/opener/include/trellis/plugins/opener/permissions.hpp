#pragma once

#include "trellis/acl.hpp"

namespace trellis::plugins::opener {

// The plug-in's permission catalogue, "opener".
acl::PermissionCatalogue permissions();

}  // namespace trellis::plugins::opener
