/*
 * Registers the shell plugin with its name, its catalogue maker and two commands, "spawn" and
 * "kill".
 */
#include "trellis/plugins/shell.hpp"

#include "trellis/plugins/shell/page_children.hpp"
#include "trellis/plugins/shell/permissions.hpp"

namespace trellis::plugins::shell {
namespace {

// Both handlers capture the same PageChildren, so a pid recorded by spawn is the one that kill
// looks up.
class Component final : public Plugin {
public:
    std::string_view name() const override { return "shell"; }
    acl::CatalogueMaker permissions() const override { return shell::permissions; }
    std::span<const trellis::Command> commands() const override { return commands_; }

private:
    // Declared before commands_, so it is created first and the lambdas capture a live pointer.
    std::shared_ptr<PageChildren> children_ = std::make_shared<PageChildren>();
    const trellis::Commands commands_ = {
        answering("spawn", [children = children_](App&, const PluginCommand& command) { return children->spawn(command); }),
        answering("kill", [children = children_](App&, const PluginCommand& command) { return children->kill(command); }),
    };
};

}  // namespace

std::unique_ptr<Plugin> init() { return std::make_unique<Component>(); }

}  // namespace trellis::plugins::shell
