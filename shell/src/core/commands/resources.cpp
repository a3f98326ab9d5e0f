/*
 * Builds the "resources" group. Its single command, close, takes a resource id from "rid" and
 * closes it in the app's resource table.
 */
#include <limits>

#include <nlohmann/json.hpp>

#include "commands/group.hpp"
#include "trellis/app.hpp"

namespace trellis::commands {

std::unique_ptr<Plugin> resources_group() {
    return std::make_unique<CommandGroup>(
        "resources", Commands{
                         answering("close", [](App& app, const PluginCommand& command) -> Result<nlohmann::json> {
                             Arguments args(command.request);
                             auto rid = args.number("rid", std::numeric_limits<ResourceId>::max());
                             if (!rid) return rid.error();
                             // An unknown id gives an invalid-argument error that names the id.
                             // Success answers null.
                             if (!app.resources().close(static_cast<ResourceId>(*rid)))
                                 return args.invalid("rid", "no resource has the id " + std::to_string(*rid));
                             return nlohmann::json();
                         }),
                     });
}

}  // namespace trellis::commands
