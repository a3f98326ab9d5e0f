#include "trellis/plugins/shell.hpp"

namespace trellis::plugins::shell {
namespace {

class Component final : public Plugin {
public:
    std::string_view name() const override { return "shell"; }
};

}  // namespace

std::unique_ptr<Plugin> init() { return std::make_unique<Component>(); }

}  // namespace trellis::plugins::shell
