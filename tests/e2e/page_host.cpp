// A test build of the host that serves the test pages under pages/ instead of the web UI. Its
// extra plug-in tells the pages, before their own scripts run, what the test set in the
// environment: the page to open and the addresses of the test's recorder.

#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "lib/host.hpp"
#include "test_pages.hpp"
#include "trellis/fatal.hpp"

namespace {

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

class TestEnvironment final : public trellis::Plugin {
public:
    std::string_view name() const override { return "test-environment"; }
    std::vector<std::string> page_scripts() const override {
        const nlohmann::json settings = {
            {"page", environment("MONDREVIX_TEST_PAGE")},
            {"recorder", environment("MONDREVIX_TEST_RECORDER")},
            {"alternate", environment("MONDREVIX_TEST_ALTERNATE")},
        };
        return {"window.__TRELLIS_TEST__ = " + settings.dump() + ";"};
    }
};

}  // namespace

int main() {
    trellis::install_fatal_handlers();
    trellis::Builder builder = app_lib::assemble();
    builder.plugin(std::make_unique<TestEnvironment>());
    app_lib::launch(std::move(builder), test_pages::assets());
}
