#include "trellis/plugins/dialog.hpp"

namespace trellis::plugins::dialog {
namespace {

class Component final : public Plugin {
public:
    std::string_view name() const override { return "dialog"; }
};

}  // namespace

std::unique_ptr<Plugin> init() { return std::make_unique<Component>(); }

}  // namespace trellis::plugins::dialog
