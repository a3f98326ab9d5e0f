// The app's side of channels: a handler's channel to its page.

#include <limits>

#include "pages/channels.hpp"
#include "runtime.hpp"
#include "trellis/app.hpp"
#include "trellis/channel.hpp"

namespace trellis {

Result<Channel> Channel::from_argument(const InvokeRequest& request, std::string_view key) {
    auto callback = Arguments(request).number(key, std::numeric_limits<std::uint32_t>::max());
    if (!callback) return callback.error();
    auto& channels = detail::runtime_of(*request.app).channels();
    return Channel(channels.open(request.page, static_cast<std::uint32_t>(*callback)));
}

void Channel::send(nlohmann::json message) const { queue_->push(std::move(message)); }

}  // namespace trellis
