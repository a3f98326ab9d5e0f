#pragma once
// The channel between a child's feeding threads and its receiver: one event at a time.

#include <condition_variable>
#include <mutex>
#include <optional>

#include "trellis/plugins/shell/child.hpp"

namespace trellis::plugins::shell::detail {

class EventSlot {
public:
    explicit EventSlot(int senders) : senders_(senders) {}

    // Waits until the slot is free; false when the receiver has gone and the event was dropped.
    bool send(CommandEvent event);
    // One feeding thread has finished; the channel closes after the last one.
    void sender_done();

    std::optional<CommandEvent> receive();
    void receiver_gone();

private:
    std::mutex mutex_;
    std::condition_variable filled_;
    std::condition_variable taken_;
    std::optional<CommandEvent> event_;
    int senders_;
    bool receiver_gone_ = false;
};

}  // namespace trellis::plugins::shell::detail
