/*
 * Builds the "window" group. Its single command, set_focus, reads "label", looks up that window
 * and focuses it, answering null.
 */
#include <nlohmann/json.hpp>

#include "commands/group.hpp"
#include "trellis/app.hpp"

namespace trellis::commands {

std::unique_ptr<Plugin> window_group() {
    using nlohmann::json;
    return std::make_unique<CommandGroup>(
        "window", Commands{
                      answering("set_focus", [](App& app, const PluginCommand& command) -> Result<json> {
                          auto label = Arguments(command.request).text("label");
                          if (!label) return label.error();
                          auto window = app.get_window(*label);
                          // An unknown label gives a plain error rather than an invalid-argument
                          // error.
                          if (!window) return Error{"window not found"};
                          if (auto focused = window->set_focus(); !focused) return focused.error();
                          return json();
                      }),
                  });
}

}  // namespace trellis::commands
