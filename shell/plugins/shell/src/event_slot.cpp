#include "event_slot.hpp"

namespace trellis::plugins::shell::detail {

bool EventSlot::send(CommandEvent event) {
    std::unique_lock hold(mutex_);
    taken_.wait(hold, [&] { return !event_ || receiver_gone_; });
    if (receiver_gone_) return false;
    event_ = std::move(event);
    filled_.notify_one();
    return true;
}

void EventSlot::sender_done() {
    std::lock_guard hold(mutex_);
    if (--senders_ == 0) filled_.notify_all();
}

std::optional<CommandEvent> EventSlot::receive() {
    std::unique_lock hold(mutex_);
    filled_.wait(hold, [&] { return event_ || senders_ == 0; });
    if (!event_) return std::nullopt;
    auto event = std::move(event_);
    event_.reset();
    taken_.notify_one();
    return event;
}

void EventSlot::receiver_gone() {
    std::lock_guard hold(mutex_);
    receiver_gone_ = true;
    event_.reset();
    taken_.notify_all();
}

}  // namespace trellis::plugins::shell::detail
