#pragma once
// The queues behind channels. A handler's sends go into the queue from any thread; the first send
// after a fetch tells the page to fetch, and the page's fetch takes everything queued, so the
// page receives the messages in order and a burst costs one round trip.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "trellis/guarded.hpp"
#include "trellis/ipc.hpp"

namespace trellis::detail {

// Tells a page, from any thread, that its channel holds messages.
using ChannelWake = std::function<void(PageRef page, std::uint32_t callback)>;

class ChannelQueue {
public:
    ChannelQueue(ChannelWake wake, PageRef page, std::uint32_t callback)
        : wake_(std::move(wake)), page_(page), callback_(callback) {}

    // Safe from any thread.
    void push(nlohmann::json message);
    // Main thread: the messages queued so far, oldest first.
    std::vector<nlohmann::json> take();
    // The page has gone: later messages are dropped.
    void close();

private:
    struct State {
        std::vector<nlohmann::json> messages;
        bool fetch_requested = false;
        bool closed = false;
    };
    const ChannelWake wake_;
    const PageRef page_;
    const std::uint32_t callback_;
    Guarded<State> state_;
};

// The channels of every page, by page and callback id. Main thread only.
class ChannelTable {
public:
    explicit ChannelTable(ChannelWake wake) : wake_(std::move(wake)) {}

    std::shared_ptr<ChannelQueue> open(PageRef page, std::uint32_t callback);
    std::shared_ptr<ChannelQueue> find(PageRef page, std::uint32_t callback) const;
    void remove_page(PageRef page);

private:
    const ChannelWake wake_;
    std::map<std::pair<PageRef, std::uint32_t>, std::shared_ptr<ChannelQueue>> queues_;
};

}  // namespace trellis::detail
