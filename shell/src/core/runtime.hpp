#pragma once
// The shell's own bookkeeping behind App: the invoke key, the pages with their listeners and
// channels, and the shell's command groups.

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "channels.hpp"
#include "events.hpp"
#include "ipc/invoke_key.hpp"
#include "ipc/pages.hpp"
#include "trellis/plugin.hpp"

namespace trellis::detail {

class Runtime {
public:
    Runtime(ipc::InvokeKey key, std::vector<std::unique_ptr<Plugin>> groups)
        : key_(std::move(key)), groups_(std::move(groups)) {}

    const ipc::InvokeKey& key() const { return key_; }

    // Page life, as the back-end reports it (main thread). A document that goes takes its
    // listeners and channels with it.
    std::uint64_t add_webview() { return pages_.add_webview(); }
    PageRef commit_document(std::uint64_t webview);
    void remove_webview(std::uint64_t webview);
    bool alive(const PageRef& page) const { return pages_.alive(page); }

    EventRegistry& events() { return events_; }
    ChannelTable& channels() { return channels_; }

    // The shell's own command group of that name, if any.
    Plugin* group(std::string_view name) const;

private:
    void retire(const PageRef& page);

    ipc::InvokeKey key_;
    ipc::Pages pages_;
    EventRegistry events_;
    ChannelTable channels_;
    std::vector<std::unique_ptr<Plugin>> groups_;
};

}  // namespace trellis::detail
