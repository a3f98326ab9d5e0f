#include "trellis/window.hpp"

#include "trellis/app.hpp"
#include "trellis/backend.hpp"

namespace trellis {
namespace {

using Request = Result<void> (Backend::*)(std::string_view);

// At once on the main thread; otherwise queued, so requests keep their order.
Result<void> make_request(App& app, Backend& backend, const std::string& label, Request request) {
    if (app.on_main_thread()) return (backend.*request)(label);
    app.post([&backend, label, request] { (void)(backend.*request)(label); });
    return {};
}

}  // namespace

Result<void> Window::unminimize() { return make_request(*app_, *app_->backend_, label_, &Backend::unminimize); }
Result<void> Window::set_focus() { return make_request(*app_, *app_->backend_, label_, &Backend::set_focus); }

std::optional<Window> App::get_window(std::string_view label) {
    if (!backend_->has_window(label)) return std::nullopt;
    return Window(*this, std::string(label));
}

}  // namespace trellis
