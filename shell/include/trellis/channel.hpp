#pragma once
// A stream of JSON messages from a command handler to one page callback, which receives them in
// the order they were sent.

#include <memory>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "trellis/ipc.hpp"
#include "trellis/result.hpp"

namespace trellis {

namespace detail {
class ChannelQueue;
}

class Channel {
public:
    // The channel that the argument `key` of the request names: the id of a callback of the
    // sending page. Main thread.
    static Result<Channel> from_argument(const InvokeRequest& request, std::string_view key);

    // Safe from any thread. Messages for a page whose document has gone are dropped.
    void send(nlohmann::json message) const;

private:
    explicit Channel(std::shared_ptr<detail::ChannelQueue> queue) : queue_(std::move(queue)) {}
    std::shared_ptr<detail::ChannelQueue> queue_;
};

}  // namespace trellis
