/*
 * Serves as the back-end host. It numbers web views through pages_, records each view's labels,
 * current document, URL and whether the app served it, and routes page messages to ipc::receive
 * with that sender. When a view commits a new document or is removed, the document it showed is
 * retired, which drops its event listeners and channels. The other calls pass through to App or
 * ipc.
 */
#include "runtime.hpp"

#include <algorithm>

#include "commands/group.hpp"
#include "dispatch.hpp"
#include "ipc/bridge_script.hpp"
#include "ipc/message.hpp"
#include "trellis/app.hpp"

namespace trellis::detail {

Runtime::Runtime(App& app, ipc::InvokeKey key)
    : app_(app),
      key_(std::move(key)),
      channels_([&app](PageRef page, std::uint32_t callback) {
          // When the channel table calls this, a PullChannel push naming the callback is posted to
          // the app, which later delivers it to that page through app.push.
          app.post([&app, page, callback] { app.push(page, PagePush{PagePush::Kind::PullChannel, callback, {}}); });
      }),
      groups_(commands::core_groups(events_, channels_)) {}

Plugin* Runtime::group(std::string_view name) const {
    auto it = std::find_if(groups_.begin(), groups_.end(), [&](const auto& g) { return g->name() == name; });
    return it == groups_.end() ? nullptr : it->get();
}

const AppManifest& Runtime::manifest() const { return app_.manifest(); }

std::string Runtime::bridge_script() const { return ipc::bridge_script(key_); }

std::vector<std::string> Runtime::page_scripts() const { return app_.page_scripts(); }

std::string_view Runtime::push_body(PagePush::Kind kind) const { return ipc::push_body(kind); }

std::uint64_t Runtime::webview_added(std::string window_label, std::string webview_label) {
    std::uint64_t webview = pages_.add_webview();
    views_[webview] = View{.window_label = std::move(window_label), .webview_label = std::move(webview_label)};
    return webview;
}

void Runtime::document_committed(std::uint64_t webview, std::string url) {
    auto commit = pages_.commit(webview);
    // The replaced document is retired even when the view is unknown to views_.
    if (commit.replaced) retire(*commit.replaced);
    auto view = views_.find(webview);
    if (view == views_.end()) return;
    view->second.page = commit.current;
    // Whether the document is local is decided once, from the committed URL against app_origin.
    view->second.local = ipc::served_by_app(url, app_origin);
    view->second.url = std::move(url);
}

void Runtime::webview_removed(std::uint64_t webview) {
    if (auto shown = pages_.remove(webview)) retire(*shown);
    views_.erase(webview);
}

bool Runtime::message(std::uint64_t webview, std::string_view text, const std::shared_ptr<PageReply>& reply) {
    auto found = views_.find(webview);
    // A message from a view that webview_added never announced is refused with false.
    if (found == views_.end()) return false;
    const View& view = found->second;
    const ipc::Sender sender{.page = view.page,
                             .window = view.window_label,
                             .webview = view.webview_label,
                             .local = view.local,
                             .url = view.url};
    return ipc::receive(app_, sender, text, reply);
}

void Runtime::run_event(const RunEvent& event) { app_.report(event); }

void Runtime::open_elsewhere(std::string_view url) {
    // Plugins are asked in order, and the first that returns true takes the URL. If none does,
    // nothing happens.
    for (const auto& plugin : app_.plugins())
        if (plugin->open_elsewhere(app_, url)) return;
}

PageRef Runtime::page_of(std::uint64_t webview) const {
    auto view = views_.find(webview);
    return view == views_.end() ? PageRef{} : view->second.page;
}

void Runtime::retire(const PageRef& page) {
    events_.remove_page(page);
    channels_.remove_page(page);
}

}  // namespace trellis::detail
