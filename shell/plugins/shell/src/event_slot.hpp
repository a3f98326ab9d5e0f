#pragma once
// The channel between a child's feeding threads and its receiver: one event at a time.

#include <atomic>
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
    // Who sleeps on the condition variables, so that a hand-over to a busy thread wakes nobody.
    int receiver_sleeping_ = 0;
    int senders_sleeping_ = 0;
    // Mirrors of the state above, read without the lock while a feeding thread spins; on a line
    // of their own, so that spinning does not slow the holder of the lock.
    alignas(64) std::atomic<bool> full_{false};
    std::atomic<bool> closed_{false};
};

}  // namespace trellis::plugins::shell::detail
