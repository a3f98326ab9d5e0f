// A test build of the host: start-up as usual, with one fault arranged by MONDREVIX_FAULT.

#include <cstdlib>
#include <string>

#include "lib/host.hpp"
#include "lib/sidecar.hpp"
#include "trellis/fatal.hpp"

namespace {

class FailingPlugin final : public trellis::Plugin {
public:
    std::string_view name() const override { return "faulty"; }
    trellis::Result<void> setup(trellis::App&) override { return trellis::Error{"the faulty plug-in refuses"}; }
};

}  // namespace

int main() {
    trellis::install_fatal_handlers();
    const char* env = std::getenv("MONDREVIX_FAULT");
    const std::string fault = env ? env : "";
    trellis::Builder builder = app_lib::assemble();
    if (fault == "manage-twice") builder.manage<app_lib::Sidecar>();
    if (fault == "plugin-setup") builder.plugin(std::make_unique<FailingPlugin>());
    if (fault == "setup-hook")
        builder.setup([](trellis::App&) -> trellis::Result<void> { return trellis::Error{"the agent cannot be started"}; });
    app_lib::launch(std::move(builder));
}
