/*
 * Reads the plug-in's configured schemes at setup, keeps the current link, and lets the free
 * functions reach the added component through the app to register schemes or take a link from a
 * later launch. Setup takes the link from the process's own arguments, while handle_cli_arguments
 * takes one from a later launch's arguments and also emits `new_url_event`. register_all gathers
 * the program path and both XDG folders and hands them to register_schemes. Both free functions
 * find the component by the name "deep-link"; without it register_all fails and
 * handle_cli_arguments does nothing.
 */
#include "trellis/plugins/deep_link.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "trellis/app.hpp"
#include "trellis/executable.hpp"
#include "trellis/plugins/deep_link/permissions.hpp"
#include "trellis/plugins/deep_link/registration.hpp"
#include "trellis/xdg.hpp"

namespace trellis::plugins::deep_link {
namespace {

// A missing plug-in configuration, or a missing or non-object step along "desktop" then "schemes",
// yields no schemes rather than an error; only a "schemes" value that is present but not an array
// of strings fails.
Result<std::vector<std::string>> configured_schemes(const AppManifest& manifest) {
    const auto& plugins = manifest.config.plugins;
    auto config = plugins.find("deep-link");
    if (config == plugins.end()) return std::vector<std::string>{};
    const nlohmann::json* schemes = &config->second;
    // Each step needs the node reached so far to be an object holding the key, in the order
    // "desktop" then "schemes".
    for (const char* key : {"desktop", "schemes"}) {
        if (!schemes->is_object() || !schemes->contains(key)) return std::vector<std::string>{};
        schemes = &schemes->at(key);
    }
    std::vector<std::string> out;
    if (schemes->is_array())
        for (const auto& scheme : *schemes)
            if (scheme.is_string()) out.push_back(scheme.get<std::string>());
    // Non-strings were skipped above, so a count mismatch reveals them: ["a", 3] collects one text
    // of two elements and fails.
    if (!schemes->is_array() || out.size() != schemes->size())
        return Error{"the deep-link schemes are not a list of texts"};
    return out;
}

class Component final : public Plugin {
public:
    std::string_view name() const override { return "deep-link"; }
    acl::CatalogueMaker permissions() const override { return deep_link::permissions; }
    std::span<const Command> commands() const override { return commands_; }

    Result<void> setup(App& app) override {
        auto schemes = configured_schemes(app.manifest());
        // A configuration error stops setup before any state changes.
        if (!schemes) return schemes.error();
        schemes_ = std::move(*schemes);
        // Stored as a one-element list so get_current answers an array; it stays empty when this
        // launch brought no matching link.
        if (auto link = link_from_arguments(program_arguments(), schemes_)) current_ = {link->href()};
        return {};
    }

    const std::vector<std::string>& schemes() const { return schemes_; }

    // Replaces the current link before emitting, so a page asking get_current on the event already
    // sees the new link; the emit's result is ignored.
    void take(App& app, const Url& link) {
        current_ = {link.href()};
        (void)app.emit(new_url_event, nlohmann::json::array({link.href()}));
    }

private:
    std::vector<std::string> schemes_;
    // Empty until a launch brings a link, then holding exactly that link's text.
    std::optional<std::vector<std::string>> current_;  // main thread
    const Commands commands_{
        // The current links as URL texts, or null before any.
        answering("get_current",
                  [this](App&, const PluginCommand&) -> Result<nlohmann::json> {
                      return current_ ? nlohmann::json(*current_) : nlohmann::json(nullptr);
                  }),
    };
};

// Null when no plug-in named "deep-link" is added or when that plug-in is not this component type.
Component* component(App& app) { return dynamic_cast<Component*>(app.plugin("deep-link")); }

}  // namespace

std::unique_ptr<Plugin> init() { return std::make_unique<Component>(); }

std::optional<Url> link_from_arguments(const std::vector<std::string>& args, const std::vector<std::string>& schemes) {
    // Only the program path plus one argument qualifies; a third argument, even another link,
    // yields nothing.
    if (args.size() != 2) return std::nullopt;
    auto url = parse_url(args[1]);
    if (!url) return std::nullopt;
    // The scheme must appear in the list as it stands; no case folding is done here.
    if (std::find(schemes.begin(), schemes.end(), url->scheme()) == schemes.end()) return std::nullopt;
    return std::move(*url);
}

// Each lookup returns its error at once, so no file is written unless the component, the program
// path and both XDG folders are all known.
Result<void> register_all(App& app) {
    Component* links = component(app);
    if (!links) return Error{"the deep-link plug-in is not added"};
    auto program = executable_path();
    if (!program) return program.error();
    auto data = xdg::data_home();
    if (!data) return data.error();
    auto config = xdg::config_home();
    if (!config) return config.error();
    const auto& manifest = app.manifest().config;
    return register_schemes({
        .desktop_id = manifest.identifier + ".desktop",
        .entry = {.name = manifest.product_name, .program = *program, .schemes = links->schemes()},
        .applications = *data / "applications",
        .mimeapps_list = *config / "mimeapps.list",
    });
}

void handle_cli_arguments(App& app, const std::vector<std::string>& args) {
    Component* links = component(app);
    if (!links) return;
    if (auto link = link_from_arguments(args, links->schemes())) links->take(app, *link);
}

}  // namespace trellis::plugins::deep_link
