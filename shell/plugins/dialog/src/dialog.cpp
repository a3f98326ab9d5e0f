#include "trellis/plugins/dialog.hpp"

#include "trellis/plugins/dialog/permissions.hpp"

namespace trellis::plugins::dialog {
namespace {

// The page's alert and confirm ask the host. alert returns at once; confirm returns the promise
// of the host's answer, so it never blocks the page.
constexpr const char* dialog_replacements = R"js(
window.alert = function (message) {
  window.__trellisBridge__.invoke("plugin:dialog|message", { message: String(message) }).catch(function () {});
};
window.confirm = async function (message) {
  return window.__trellisBridge__.invoke("plugin:dialog|confirm", { message: String(message) });
};)js";

class Component final : public Plugin {
public:
    std::string_view name() const override { return "dialog"; }
    acl::CatalogueMaker permissions() const override { return dialog::permissions; }
    std::vector<std::string> page_scripts() const override { return {dialog_replacements}; }
};

}  // namespace

std::unique_ptr<Plugin> init() { return std::make_unique<Component>(); }

}  // namespace trellis::plugins::dialog
