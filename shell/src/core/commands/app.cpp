/*
 * Builds the "app" command group. Its four commands ignore their arguments and answer with the
 * manifest's version text, package name or identifier, or with the shell's own version.
 */
#include <nlohmann/json.hpp>

#include "commands/group.hpp"
#include "trellis/app.hpp"

namespace trellis::commands {

std::unique_ptr<Plugin> app_group() {
    using nlohmann::json;
    return std::make_unique<CommandGroup>(
        "app", Commands{
                   answering("version", [](App& app, const PluginCommand&) -> Result<json> {
                       // The version is turned into text, so the page receives a string.
                       return json(to_string(app.manifest().package.version));
                   }),
                   answering("name", [](App& app, const PluginCommand&) -> Result<json> {
                       return json(app.manifest().package.name);
                   }),
                   answering("identifier", [](App& app, const PluginCommand&) -> Result<json> {
                       return json(app.manifest().config.identifier);
                   }),
                   answering("trellis_version", [](App&, const PluginCommand&) -> Result<json> {
                       return json(std::string(trellis::version));
                   }),
               });
}

}  // namespace trellis::commands
