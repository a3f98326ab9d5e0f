#include "host.hpp"
#include "trellis/plugins/deep_link.hpp"
#include "trellis/window.hpp"

namespace app_lib {

// Focus only: a launch without a link leaves a minimized window minimized; a link's listener
// restores the window itself.
void handle_second_instance(trellis::App& app, std::vector<std::string> args, std::string) {
    trellis::plugins::deep_link::handle_cli_arguments(app, args);
    if (auto window = app.get_window("main")) (void)window->set_focus();
}

}  // namespace app_lib
