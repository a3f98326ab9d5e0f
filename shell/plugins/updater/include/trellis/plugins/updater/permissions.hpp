#pragma once

#include "trellis/acl.hpp"

namespace trellis::plugins::updater {

// The plug-in's permission catalogue, "updater".
acl::PermissionCatalogue permissions();

}  // namespace trellis::plugins::updater
