#include "trellis/plugins/deep_link.hpp"

namespace trellis::plugins::deep_link {
namespace {

class Component final : public Plugin {
public:
    std::string_view name() const override { return "deep-link"; }
};

}  // namespace

std::unique_ptr<Plugin> init() { return std::make_unique<Component>(); }

}  // namespace trellis::plugins::deep_link
