/*
 * Defines the "opener" plug-in. It gives pages "open_url" and "reveal_item_in_dir", can add a
 * click-handler script that sends new-window links through "open_url", and opens pages that a
 * window does not follow under the plug-in's global scope. "open_url" returns its answer directly.
 * "reveal_item_in_dir" moves its responder into a shared pointer, so the reveal can resolve or
 * reject it later, after the handler has returned.
 */
#include "trellis/plugins/opener.hpp"

#include <memory>

#include <nlohmann/json.hpp>

#include "trellis/app.hpp"
#include "trellis/log.hpp"
#include "trellis/plugins/opener/open_url.hpp"
#include "trellis/plugins/opener/permissions.hpp"
#include "trellis/plugins/opener/reveal.hpp"

namespace trellis::plugins::opener {
namespace {

// Opens a clicked link with the system's handler when the page would open it in a new window,
// or when Ctrl or Shift is held. The bridge is read at click time.
constexpr const char* link_handler = R"js(
window.addEventListener("click", function (event) {
  if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
  var link = event.composedPath().find(function (node) {
    return typeof node.nodeName === "string" && node.nodeName.toUpperCase() === "A";
  });
  if (!link || !link.href) return;
  if (link.target !== "_blank" && !event.ctrlKey && !event.shiftKey) return;
  var url;
  try {
    url = new URL(link.href);
  } catch (error) {
    return;
  }
  if (["http:", "https:", "mailto:", "tel:"].indexOf(url.protocol) < 0) return;
  event.preventDefault();
  try {
    window.__trellisBridge__.invoke("plugin:opener|open_url", { url: url.href }).catch(function () {});
  } catch (error) {}
});)js";

// The one path of "paths".
Result<std::string> one_path(const InvokeRequest& request) {
    const Arguments arguments(request);
    auto paths = arguments.value("paths");
    if (!paths) return paths.error();
    // Anything other than an array of exactly one string is refused, e.g. ["a", "b"] or [3].
    if (!paths->is_array() || paths->size() != 1 || !(*paths)[0].is_string())
        return arguments.invalid("paths", "expected a list of one path");
    return (*paths)[0].get<std::string>();
}

class Component final : public Plugin {
public:
    explicit Component(Settings settings) : settings_(settings) {}
    std::string_view name() const override { return "opener"; }
    acl::CatalogueMaker permissions() const override { return opener::permissions; }

    std::vector<std::string> page_scripts() const override {
        // The script is added only when the setting is on. It passes only http, https, mailto and
        // tel links, and these still go through the "open_url" command's scope check.
        if (!settings_.open_js_links_on_click) return {};
        return {link_handler};
    }

    std::span<const Command> commands() const override { return commands_; }

    // A page that a window does not follow goes to the desktop under the same scope as a page's
    // own request to open it.
    bool open_elsewhere(App& app, std::string_view url) override {
        const auto& scopes = app.manifest().acl.grants.global_scopes;
        const auto scope = scopes.find(std::string(name()));
        // With no global scope for "opener", the URL is refused.
        auto opened = scope == scopes.end() ? Result<void>(Error{"Not allowed to open url " + std::string(url)})
                                            : open_url(scope->second, url);
        if (!opened) log::warn("opener", opened.error().message);
        // True is returned even when opening failed; the failure is only logged as a warning.
        return true;
    }

private:
    Settings settings_;
    Commands commands_{
        answering("open_url",
                  [](App&, const PluginCommand& command) -> Result<nlohmann::json> {
                      auto url = Arguments(command.request).text("url");
                      if (!url) return url.error();
                      // A command with no global scope is checked against a default-constructed
                      // scope, and check_url refuses any URL that no allow entry matches.
                      auto opened = open_url(command.global_scope.value_or(acl::CommandScope{}), *url);
                      if (!opened) return opened.error();
                      return nlohmann::json();
                  }),
        Command{"reveal_item_in_dir",
                [](App&, PluginCommand& command) {
                    auto& request = command.request;
                    auto path = one_path(request);
                    if (!path) return request.responder.reject(path.error().message);
                    // The responder moves into a shared pointer so that the copyable completion
                    // callback can resolve or reject it after this handler returns.
                    auto responder = std::make_shared<Responder>(std::move(request.responder));
                    reveal_item_in_dir(*path, [responder](Result<void> shown) {
                        shown ? responder->resolve(nullptr) : responder->reject(shown.error().message);
                    });
                }},
    };
};

}  // namespace

std::unique_ptr<Plugin> init(Settings settings) { return std::make_unique<Component>(settings); }

}  // namespace trellis::plugins::opener
