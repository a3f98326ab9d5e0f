// A test build of the host for the updater: the test pages with the test's settings, the
// updater's endpoint and public key from MONDREVIX_TEST_UPDATER_ENDPOINT and
// MONDREVIX_TEST_UPDATER_PUBKEY, and plain HTTP to 127.0.0.1 allowed (it links the loopback
// transport). It prints "RUN EVENT" for each exit event it sees, so that a test can tell that the
// install road ended the host without them.

#include <cstdio>

#include "lib/host.hpp"
#include "test_environment.hpp"
#include "test_pages.hpp"
#include "trellis/fatal.hpp"

namespace {

class UpdaterTestEnvironment final : public TestEnvironment {
public:
    void on_event(trellis::App&, const trellis::RunEvent& event) override {
        if (std::holds_alternative<trellis::run_event::ExitRequested>(event) ||
            std::holds_alternative<trellis::run_event::Exit>(event)) {
            std::printf("RUN EVENT %s\n", std::holds_alternative<trellis::run_event::Exit>(event) ? "Exit" : "ExitRequested");
            std::fflush(stdout);
        }
    }
};

}  // namespace

int main() {
    trellis::install_fatal_handlers();
    trellis::Builder builder = app_lib::assemble();
    builder.plugin(std::make_unique<UpdaterTestEnvironment>());
    trellis::AppManifest manifest = app_lib::build_manifest(builder, test_pages::assets());
    manifest.config.plugins["updater"] = {
        {"endpoints", {test_environment("MONDREVIX_TEST_UPDATER_ENDPOINT")}},
        {"pubkey", test_environment("MONDREVIX_TEST_UPDATER_PUBKEY")},
    };
    app_lib::launch(std::move(builder), std::move(manifest));
}
