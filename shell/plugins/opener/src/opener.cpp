#include "trellis/plugins/opener.hpp"

namespace trellis::plugins::opener {
namespace {

class Component final : public Plugin {
public:
    explicit Component(Settings settings) : settings_(settings) {}
    std::string_view name() const override { return "opener"; }

private:
    Settings settings_;
};

}  // namespace

std::unique_ptr<Plugin> init(Settings settings) { return std::make_unique<Component>(settings); }

}  // namespace trellis::plugins::opener
