#include "trellis/plugins/dialog.hpp"

#include <memory>

#include "trellis/app.hpp"
#include "trellis/plugins/dialog/open_options.hpp"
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

    std::span<const Command> commands() const override { return commands_; }

private:
    // The chooser shows without blocking the loop; the page gets its answer when it closes.
    Commands commands_{Command{"open", [](App& app, PluginCommand& command) {
                                   auto& request = command.request;
                                   auto options = open_options(request);
                                   if (!options) return request.responder.reject(options.error().message);
                                   auto responder = std::make_shared<Responder>(std::move(request.responder));
                                   app.choose_files(request.page, *options,
                                                    [responder, options = *options](Result<FileChoice> choice) {
                                                        if (!choice) return responder->reject(choice.error().message);
                                                        responder->resolve(open_answer(options, *choice));
                                                    });
                               }}};
};

}  // namespace

std::unique_ptr<Plugin> init() { return std::make_unique<Component>(); }

}  // namespace trellis::plugins::dialog
