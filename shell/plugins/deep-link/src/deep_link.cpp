#include "trellis/plugins/deep_link.hpp"

#include "trellis/plugins/deep_link/permissions.hpp"

namespace trellis::plugins::deep_link {
namespace {

class Component final : public Plugin {
public:
    std::string_view name() const override { return "deep-link"; }
    acl::CatalogueMaker permissions() const override { return deep_link::permissions; }
};

}  // namespace

std::unique_ptr<Plugin> init() { return std::make_unique<Component>(); }

}  // namespace trellis::plugins::deep_link
