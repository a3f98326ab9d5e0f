#include "trellis/plugins/dialog.hpp"

#include <memory>

#include "trellis/app.hpp"
#include "trellis/plugins/dialog/open_options.hpp"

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
    std::vector<std::string> page_scripts() const override { return {dialog_replacements}; }

    bool invoke(App& app, PluginCommand& command) override {
        if (command.name != "open") return false;
        auto& request = command.request;
        auto options = open_options(request);
        if (!options) {
            request.responder.reject(options.error().message);
            return true;
        }
        auto responder = std::make_shared<Responder>(std::move(request.responder));
        app.choose_files(request.page, *options, [responder, options = *options](Result<FileChoice> choice) {
            choice ? responder->resolve(open_answer(options, *choice)) : responder->reject(choice.error().message);
        });
        return true;
    }
};

}  // namespace

std::unique_ptr<Plugin> init() { return std::make_unique<Component>(); }

}  // namespace trellis::plugins::dialog
