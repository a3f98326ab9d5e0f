#include <nlohmann/json.hpp>
#include "manifest/capability.hpp"

namespace app_lib {

trellis::acl::Capability MainCapability() {
    // The page may start the agent only, as an external program, with "--port" and a number.
    trellis::acl::CommandScope agent_rule{.allow = {{
        {"args", {{{"validator", "--port"}}, {{"validator", R"(\d+)"}}}},
        {"name", "binaries/mondrevix-agent"},
        {"sidecar", true},
    }}};
    return trellis::acl::Capability{
        .windows = {"main"},
        .permissions =
            {
                {"core:default"},
                // The event commands a second time: each gets two equal grants.
                {"core:event:default"},
                {"core:window:allow-set-focus"},
                {"deep-link:default"},
                {"dialog:allow-open"},
                {"opener:default"},
                {"process:allow-restart"},
                {"shell:allow-spawn", std::move(agent_rule)},
                {"shell:allow-kill"},
                {"updater:default"},
            },
    };
}

}  // namespace app_lib
