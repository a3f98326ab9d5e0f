#include "event_slot.hpp"

#include <linux/futex.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <climits>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace trellis::plugins::shell::detail {
namespace {

// While a child writes a lot, the receiver takes a line every few microseconds; a feeding thread
// that waits about that long without sleeping spares both sides a system call per line. Beyond
// the limit the receiver is not running, and the feeding thread sleeps.
constexpr auto spin_limit = std::chrono::microseconds(20);

// Sleeps while `word` still holds `expected`; any change wakes it.
void sleep_while(std::atomic<std::uint32_t>& word, std::uint32_t expected) {
    ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAIT_PRIVATE, expected, nullptr, nullptr, 0);
}

void wake_sleepers(std::atomic<std::uint32_t>& word) {
    ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

void relax() {
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#endif
}

}  // namespace

// Returns the state in which `ready` held. A side announces its sleep in `state_` before it
// sleeps, so the other side knows to wake it; the kernel sleeps only if `state_` is unchanged.
template <class Ready>
std::uint32_t EventSlot::wait_until(Ready ready, Flag sleeps, bool spin) {
    std::uint32_t state = state_.load(std::memory_order_acquire);
    if (spin) {
        const auto limit = std::chrono::steady_clock::now() + spin_limit;
        for (unsigned i = 1; !ready(state); ++i) {
            if (i % 64 == 0 && std::chrono::steady_clock::now() > limit) break;
            relax();
            state = state_.load(std::memory_order_acquire);
        }
    }
    while (!ready(state)) {
        if (!(state & sleeps)) {
            if (!state_.compare_exchange_weak(state, state | sleeps, std::memory_order_acquire)) continue;
            state |= sleeps;
        }
        sleep_while(state_, state);
        state = state_.load(std::memory_order_acquire);
    }
    if (state & sleeps) state = state_.fetch_and(~sleeps, std::memory_order_acquire) & ~sleeps;
    return state;
}

bool EventSlot::send(CommandEvent event) {
    std::lock_guard turn(turn_);
    const int cpu = ::sched_getcpu();
    const bool spin = cpu >= 0 && cpu != receiver_cpu_.load(std::memory_order_relaxed);
    const std::uint32_t state = wait_until(
        [](std::uint32_t s) { return !(s & Full) || (s & ReceiverGone); }, SenderSleeps, spin);
    if (state & ReceiverGone) return false;
    event_ = std::move(event);
    const std::uint32_t before = state_.fetch_or(Full, std::memory_order_acq_rel);
    if (before & ReceiverSleeps) wake_sleepers(state_);
    return !(before & ReceiverGone);
}

void EventSlot::sender_done() {
    if (senders_.fetch_sub(1, std::memory_order_acq_rel) > 1) return;
    const std::uint32_t before = state_.fetch_or(Closed, std::memory_order_acq_rel);
    if (before & ReceiverSleeps) wake_sleepers(state_);
}

std::optional<CommandEvent> EventSlot::receive() {
    receiver_cpu_.store(::sched_getcpu(), std::memory_order_relaxed);
    const std::uint32_t state =
        wait_until([](std::uint32_t s) { return (s & (Full | Closed)) != 0; }, ReceiverSleeps, false);
    if (!(state & Full)) return std::nullopt;
    std::optional<CommandEvent> event = std::move(event_);
    event_.reset();
    const std::uint32_t before = state_.fetch_and(~Full, std::memory_order_acq_rel);
    if (before & SenderSleeps) wake_sleepers(state_);
    return event;
}

void EventSlot::receiver_gone() {
    const std::uint32_t before = state_.fetch_or(ReceiverGone, std::memory_order_acq_rel);
    if (before & SenderSleeps) wake_sleepers(state_);
}

}  // namespace trellis::plugins::shell::detail
