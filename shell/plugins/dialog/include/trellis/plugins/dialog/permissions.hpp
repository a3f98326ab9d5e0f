#pragma once

#include "trellis/acl.hpp"

namespace trellis::plugins::dialog {

// The plug-in's permission catalogue, "dialog".
acl::PermissionCatalogue permissions();

}  // namespace trellis::plugins::dialog
