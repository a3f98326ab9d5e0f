// A test build of the host that serves the test pages under pages/ instead of the web UI, or
// with MONDREVIX_TEST_ASSETS=app the web UI itself, with the test's settings in every page
// (test_environment.hpp).

#include "lib/host.hpp"
#include "test_environment.hpp"
#include "test_pages.hpp"
#include "trellis/fatal.hpp"

int main() {
    trellis::install_fatal_handlers();
    trellis::Builder builder = app_lib::assemble();
    builder.plugin(std::make_unique<TestEnvironment>());
    if (test_environment("MONDREVIX_TEST_ASSETS") == "app")
        app_lib::launch(std::move(builder));
    else
        app_lib::launch(std::move(builder), test_pages::assets());
}
