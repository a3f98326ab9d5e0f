#pragma once
// Everything an application is built with. Made once per process, read-only afterwards, so it
// is safe to read from any thread.

#include <optional>

#include "trellis/acl.hpp"
#include "trellis/assets.hpp"
#include "trellis/config.hpp"
#include "trellis/policy_directives.hpp"

namespace trellis {

struct AppManifest {
    BuiltInConfig config;
    PackageRecord package;
    std::optional<IconGroup> default_icon;
    AssetSet assets;
    PolicyDirectives page_policy;  // config.security.csp, read when the manifest is built
    acl::Acl acl;
};

}  // namespace trellis
