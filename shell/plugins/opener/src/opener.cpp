#include "trellis/plugins/opener.hpp"

#include "trellis/plugins/opener/permissions.hpp"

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

class Component final : public Plugin {
public:
    explicit Component(Settings settings) : settings_(settings) {}
    std::string_view name() const override { return "opener"; }
    acl::CatalogueMaker permissions() const override { return opener::permissions; }

    std::vector<std::string> page_scripts() const override {
        if (!settings_.open_js_links_on_click) return {};
        return {link_handler};
    }

private:
    Settings settings_;
};

}  // namespace

std::unique_ptr<Plugin> init(Settings settings) { return std::make_unique<Component>(settings); }

}  // namespace trellis::plugins::opener
