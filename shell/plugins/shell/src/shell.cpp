#include "trellis/plugins/shell.hpp"

#include "trellis/plugins/shell/permissions.hpp"

namespace trellis::plugins::shell {
namespace {

class Component final : public Plugin {
public:
    std::string_view name() const override { return "shell"; }
    acl::CatalogueMaker permissions() const override { return shell::permissions; }
};

}  // namespace

std::unique_ptr<Plugin> init() { return std::make_unique<Component>(); }

}  // namespace trellis::plugins::shell
