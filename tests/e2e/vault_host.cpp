// A test build of the host that serves the vault's test pages (vault_pages/). Besides the host's
// own commands it answers the test's settings (the step to run, the recorder's address and the
// invoke key, which the test hands to a page of another origin to show that the key alone does not
// admit it), a report line, and an exit.

#include <cstdio>

#include "lib/host.hpp"
#include "runtime.hpp"
#include "test_environment.hpp"
#include "trellis/fatal.hpp"
#include "vault_pages.hpp"

namespace {

bool test_commands(trellis::InvokeRequest& request) {
    const std::string& command = request.command;
    if (command == "e2e_settings") {
        request.responder.resolve({{"step", test_environment("MONDREVIX_TEST_STEP")},
                                   {"recorder", test_environment("MONDREVIX_TEST_RECORDER")},
                                   {"key", trellis::detail::runtime_of(*request.app).key().text()}});
    } else if (command == "e2e_report") {
        std::printf("E2E %s\n", request.body.json()->dump().c_str());
        std::fflush(stdout);
        request.responder.resolve(nullptr);
    } else if (command == "e2e_exit") {
        request.responder.resolve(nullptr);
        request.app->exit(0);
    } else {
        return app_lib::handle_invoke(request);
    }
    return true;
}

}  // namespace

int main() {
    trellis::install_fatal_handlers();
    trellis::Builder builder = app_lib::assemble();
    builder.invoke_handler(test_commands);
    app_lib::launch(std::move(builder), vault_pages::assets());
}
