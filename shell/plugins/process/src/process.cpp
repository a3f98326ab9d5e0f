#include "trellis/plugins/process.hpp"

#include "trellis/plugins/process/permissions.hpp"

namespace trellis::plugins::process {
namespace {

class Component final : public Plugin {
public:
    std::string_view name() const override { return "process"; }
    acl::CatalogueMaker permissions() const override { return process::permissions; }
};

}  // namespace

std::unique_ptr<Plugin> init() { return std::make_unique<Component>(); }

}  // namespace trellis::plugins::process
