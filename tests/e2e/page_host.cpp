// A test build of the host that serves the test pages under pages/ instead of the web UI, or
// with MONDREVIX_TEST_ASSETS=app the web UI itself. Its extra plug-in gives every page, before
// its own scripts, what the test set in the environment: the page to open, the addresses of the
// test's recorder and the script in the file MONDREVIX_TEST_SCRIPT.

#include <cstdlib>
#include <fstream>
#include <iterator>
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
        std::vector<std::string> scripts = {"window.__TRELLIS_TEST__ = " + settings.dump() + ";"};
        if (std::ifstream script{environment("MONDREVIX_TEST_SCRIPT")})
            scripts.emplace_back(std::istreambuf_iterator<char>(script), std::istreambuf_iterator<char>());
        return scripts;
    }
};

}  // namespace

int main() {
    trellis::install_fatal_handlers();
    trellis::Builder builder = app_lib::assemble();
    builder.plugin(std::make_unique<TestEnvironment>());
    if (environment("MONDREVIX_TEST_ASSETS") == "app")
        app_lib::launch(std::move(builder));
    else
        app_lib::launch(std::move(builder), test_pages::assets());
}
