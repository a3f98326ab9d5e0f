/*
 * Collects each channel's messages under a lock and calls the wake function once per batch; `take`
 * clears the request flag so the next push wakes the page again, and `remove_page` closes and
 * forgets every queue of a page.
 */
#include "pages/channels.hpp"

namespace trellis::detail {

void ChannelQueue::push(nlohmann::json message) {
    {
        auto state = state_.lock();
        if (state->closed) return;
        state->messages.push_back(std::move(message));
        if (state->fetch_requested) return;
        state->fetch_requested = true;
    }
    // The wake function is called after the lock is released, not while holding it.
    wake_(page_, callback_);
}

std::vector<nlohmann::json> ChannelQueue::take() {
    auto state = state_.lock();
    state->fetch_requested = false;
    return std::exchange(state->messages, {});
}

void ChannelQueue::close() {
    auto state = state_.lock();
    state->closed = true;
    state->messages.clear();
}

std::shared_ptr<ChannelQueue> ChannelTable::open(PageRef page, std::uint32_t callback) {
    auto& queue = queues_[{page, callback}];
    // Opening an existing pair returns the same queue, so sends through both share one order.
    if (!queue) queue = std::make_shared<ChannelQueue>(wake_, page, callback);
    return queue;
}

std::shared_ptr<ChannelQueue> ChannelTable::find(PageRef page, std::uint32_t callback) const {
    auto it = queues_.find({page, callback});
    return it == queues_.end() ? nullptr : it->second;
}

void ChannelTable::remove_page(PageRef page) {
    std::erase_if(queues_, [&](auto& entry) {
        if (entry.first.first != page) return false;
        // Holders of the shared_ptr can still push after removal; their messages are then dropped.
        entry.second->close();
        return true;
    });
}

}  // namespace trellis::detail
