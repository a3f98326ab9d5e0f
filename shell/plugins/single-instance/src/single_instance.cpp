#include "trellis/plugins/single_instance.hpp"

namespace trellis::plugins::single_instance {
namespace {

class Component final : public Plugin {
public:
    explicit Component(SecondInstanceCallback callback) : callback_(callback) {}
    std::string_view name() const override { return "single-instance"; }

private:
    SecondInstanceCallback callback_;
};

}  // namespace

std::unique_ptr<Plugin> init(SecondInstanceCallback callback) { return std::make_unique<Component>(callback); }

}  // namespace trellis::plugins::single_instance
