#include "trellis/plugins/updater.hpp"

#include "trellis/plugins/updater/permissions.hpp"

namespace trellis::plugins::updater {
namespace {

class Component final : public Plugin {
public:
    std::string_view name() const override { return "updater"; }
    acl::CatalogueMaker permissions() const override { return updater::permissions; }
};

}  // namespace

std::unique_ptr<Plugin> init() { return std::make_unique<Component>(); }

}  // namespace trellis::plugins::updater
