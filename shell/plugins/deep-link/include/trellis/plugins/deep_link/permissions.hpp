#pragma once

#include "trellis/acl.hpp"

namespace trellis::plugins::deep_link {

// The plug-in's permission catalogue, "deep-link".
acl::PermissionCatalogue permissions();

}  // namespace trellis::plugins::deep_link
