#include "trellis/plugins/process.hpp"

#include <nlohmann/json.hpp>

#include "trellis/app.hpp"
#include "trellis/plugins/process/permissions.hpp"

namespace trellis::plugins::process {
namespace {

class Component final : public Plugin {
public:
    std::string_view name() const override { return "process"; }
    acl::CatalogueMaker permissions() const override { return process::permissions; }
    std::span<const Command> commands() const override { return commands_; }

private:
    // The host ends through its exit events, as on any other way out, and then starts anew with
    // the same arguments.
    const Commands commands_ = {
        answering("restart",
                  [](App& app, const PluginCommand&) -> Result<nlohmann::json> {
                      app.restart();
                      return nlohmann::json(nullptr);
                  }),
    };
};

}  // namespace

std::unique_ptr<Plugin> init() { return std::make_unique<Component>(); }

}  // namespace trellis::plugins::process
