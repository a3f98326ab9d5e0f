#pragma once
// The shell's own command groups ("plugin:app|version", "plugin:event|listen", ...). They are
// registered before the plug-ins and answer like them.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "trellis/plugin.hpp"

namespace trellis::commands {

class CommandGroup final : public Plugin {
public:
    // Runs on the main thread and answers at once.
    using Command = Result<nlohmann::json> (*)(App&, const InvokeRequest&);

    CommandGroup(std::string name, std::map<std::string, Command, std::less<>> commands)
        : name_(std::move(name)), commands_(std::move(commands)) {}

    std::string_view name() const override { return name_; }
    bool invoke(App& app, PluginCommand& command) override;

private:
    std::string name_;
    std::map<std::string, Command, std::less<>> commands_;
};

std::unique_ptr<Plugin> app_group();
std::unique_ptr<Plugin> event_group();
std::unique_ptr<Plugin> resources_group();
std::unique_ptr<Plugin> channel_group();

// Every group, for the builder.
std::vector<std::unique_ptr<Plugin>> core_groups();

}  // namespace trellis::commands
