#pragma once
// The shell's own bookkeeping behind App: the invoke key, the web views with the documents they
// show, the pages' listeners and channels, and the shell's command groups. It is the back-end's
// door into the app.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ipc/invoke_key.hpp"
#include "ipc/pages.hpp"
#include "pages/channels.hpp"
#include "pages/events.hpp"
#include "trellis/backend.hpp"
#include "trellis/plugin.hpp"

namespace trellis {
class App;
}

namespace trellis::detail {

class Runtime final : public BackendHost {
public:
    Runtime(App& app, ipc::InvokeKey key);

    const ipc::InvokeKey& key() const { return key_; }
    bool alive(const PageRef& page) const { return pages_.alive(page); }
    EventRegistry& events() { return events_; }
    ChannelTable& channels() { return channels_; }

    // The shell's own command group of that name, if any.
    Plugin* group(std::string_view name) const;

    // The door.
    const AppManifest& manifest() const override;
    std::string bridge_script() const override;
    std::vector<std::string> page_scripts() const override;
    std::string_view push_body(PagePush::Kind kind) const override;
    std::uint64_t webview_added(std::string window_label, std::string webview_label) override;
    void document_committed(std::uint64_t webview, std::string url) override;
    void webview_removed(std::uint64_t webview) override;
    bool message(std::uint64_t webview, std::string_view text, const std::shared_ptr<PageReply>& reply) override;
    void run_event(const RunEvent& event) override;
    void open_elsewhere(std::string_view url) override;

    // The document that the web view shows now (for tests that stand in for a back-end).
    PageRef page_of(std::uint64_t webview) const;

private:
    // A document that goes takes its listeners and channels with it.
    void retire(const PageRef& page);

    struct View {
        std::string window_label;
        std::string webview_label;
        PageRef page;
        std::string url;
        bool local = false;  // its document was served by the app itself
    };

    App& app_;
    ipc::InvokeKey key_;
    ipc::Pages pages_;
    std::map<std::uint64_t, View> views_;
    EventRegistry events_;
    ChannelTable channels_;
    std::vector<std::unique_ptr<Plugin>> groups_;
};

}  // namespace trellis::detail
