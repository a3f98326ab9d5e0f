#include "commands/group.hpp"
#include "trellis/app.hpp"

namespace trellis::commands {

std::unique_ptr<Plugin> app_group() {
    return std::make_unique<CommandGroup>(
        "app", std::map<std::string, CommandGroup::Command, std::less<>>{
                   {"version", [](App& app, const InvokeRequest&) -> Result<nlohmann::json> {
                        return nlohmann::json(to_string(app.manifest().package.version));
                    }},
                   {"name", [](App& app, const InvokeRequest&) -> Result<nlohmann::json> {
                        return nlohmann::json(app.manifest().package.name);
                    }},
                   {"identifier", [](App& app, const InvokeRequest&) -> Result<nlohmann::json> {
                        return nlohmann::json(app.manifest().config.identifier);
                    }},
                   {"trellis_version", [](App&, const InvokeRequest&) -> Result<nlohmann::json> {
                        return nlohmann::json(std::string(trellis::version));
                    }},
               });
}

}  // namespace trellis::commands
