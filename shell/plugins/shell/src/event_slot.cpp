#include "event_slot.hpp"

#include <chrono>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace trellis::plugins::shell::detail {
namespace {

// While a child writes a lot, the receiver takes a line every few microseconds; a feeding thread
// that waits that long without sleeping spares the receiver a wake-up call per line. Beyond the
// limit it sleeps.
constexpr auto spin_limit = std::chrono::microseconds(50);

template <class Ready>
void spin_until(Ready ready) {
    const auto limit = std::chrono::steady_clock::now() + spin_limit;
    for (unsigned i = 1; !ready(); ++i) {
        if (i % 64 == 0 && std::chrono::steady_clock::now() > limit) return;
#if defined(__x86_64__) || defined(__i386__)
        _mm_pause();
#endif
    }
}

}  // namespace

bool EventSlot::send(CommandEvent event) {
    spin_until([&] { return !full_.load(std::memory_order_acquire) || closed_.load(std::memory_order_acquire); });
    std::unique_lock hold(mutex_);
    ++senders_sleeping_;
    taken_.wait(hold, [&] { return !event_ || receiver_gone_; });
    --senders_sleeping_;
    if (receiver_gone_) return false;
    event_ = std::move(event);
    full_.store(true, std::memory_order_release);
    if (receiver_sleeping_ > 0) filled_.notify_one();
    return true;
}

void EventSlot::sender_done() {
    std::lock_guard hold(mutex_);
    if (--senders_ > 0) return;
    closed_.store(true, std::memory_order_release);
    filled_.notify_all();
}

std::optional<CommandEvent> EventSlot::receive() {
    std::unique_lock hold(mutex_);
    ++receiver_sleeping_;
    filled_.wait(hold, [&] { return event_ || senders_ == 0; });
    --receiver_sleeping_;
    if (!event_) return std::nullopt;
    auto event = std::move(event_);
    event_.reset();
    full_.store(false, std::memory_order_release);
    if (senders_sleeping_ > 0) taken_.notify_one();
    return event;
}

void EventSlot::receiver_gone() {
    std::lock_guard hold(mutex_);
    receiver_gone_ = true;
    event_.reset();
    full_.store(false, std::memory_order_release);
    closed_.store(true, std::memory_order_release);
    taken_.notify_all();
}

}  // namespace trellis::plugins::shell::detail
