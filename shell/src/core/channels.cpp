#include "channels.hpp"

#include <limits>

#include "runtime.hpp"
#include "trellis/app.hpp"
#include "trellis/channel.hpp"

namespace trellis {

namespace detail {

void ChannelQueue::push(nlohmann::json message) {
    {
        auto state = state_.lock();
        if (state->closed) return;
        state->messages.push_back(std::move(message));
        if (state->fetch_requested) return;
        state->fetch_requested = true;
    }
    app_.post([app = &app_, page = page_, callback = callback_] {
        app->push(page, PagePush{PagePush::Kind::PullChannel, callback, {}});
    });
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

std::shared_ptr<ChannelQueue> ChannelTable::open(App& app, PageRef page, std::uint32_t callback) {
    auto& queue = queues_[{page, callback}];
    if (!queue) queue = std::make_shared<ChannelQueue>(app, page, callback);
    return queue;
}

std::shared_ptr<ChannelQueue> ChannelTable::find(PageRef page, std::uint32_t callback) const {
    auto it = queues_.find({page, callback});
    return it == queues_.end() ? nullptr : it->second;
}

void ChannelTable::remove_page(PageRef page) {
    std::erase_if(queues_, [&](auto& entry) {
        if (entry.first.first != page) return false;
        entry.second->close();
        return true;
    });
}

}  // namespace detail

Result<Channel> Channel::from_argument(const InvokeRequest& request, std::string_view key) {
    auto callback = Arguments(request).number(key, std::numeric_limits<std::uint32_t>::max());
    if (!callback) return callback.error();
    App& app = *request.app;
    return Channel(app.runtime().channels().open(app, request.page, static_cast<std::uint32_t>(*callback)));
}

void Channel::send(nlohmann::json message) const { queue_->push(std::move(message)); }

}  // namespace trellis
