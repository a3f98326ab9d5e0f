#include "host.hpp"
#include "trellis/plugins/deep_link.hpp"

namespace app_lib {

trellis::Result<void> setup_host(trellis::App& app) {
    namespace deep_link = trellis::plugins::deep_link;
    // 1. Links of the app's scheme open this program; whether the desktop took it changes nothing.
    (void)deep_link::register_all(app);
    // 2. Every link that arrives from now on is logged and brings window main forward.
    (void)app.listen(std::string(deep_link::new_url_event),
                     [&app](const trellis::Event& event) { handle_deep_link(app, event); });
    return {};
}

}  // namespace app_lib
