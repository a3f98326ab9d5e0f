#pragma once
// What the pages of window main may call. Only its resolution, the grant table, is kept at run
// time.

#include "trellis/acl.hpp"

namespace app_lib {

trellis::acl::Capability MainCapability();

}  // namespace app_lib
