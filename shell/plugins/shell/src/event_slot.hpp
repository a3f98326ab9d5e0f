#pragma once
// The channel between a child's feeding threads and its receiver: one event at a time.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>

#include "trellis/plugins/shell/child.hpp"

namespace trellis::plugins::shell::detail {

// A hand-over costs no system call while both sides keep up: a side that has to wait sleeps, and
// the other side wakes it only then. A feeding thread that finds the slot full first spins a
// little, as the receiver takes a line every few microseconds, but only while the receiver last
// ran on another CPU, so that it never holds the CPU that the receiver waits for.
class EventSlot {
public:
    explicit EventSlot(int senders) : senders_(senders) {}

    // Waits until the slot is free; false when the receiver has gone and the event was dropped.
    // Safe from any number of feeding threads.
    bool send(CommandEvent event);
    // One feeding thread has finished; the channel closes after the last one. Safe from any thread.
    void sender_done();

    // The next event; nothing once the channel has closed. From one receiving thread at a time.
    std::optional<CommandEvent> receive();
    // The receiver has gone: senders drop their events from now on. Safe from any thread.
    void receiver_gone();

private:
    enum Flag : std::uint32_t {
        Full = 1,             // `event_` holds an event the receiver has not taken
        Closed = 2,           // every feeding thread has finished
        ReceiverGone = 4,
        ReceiverSleeps = 8,   // the receiver waits in the kernel for a change of `state_`
        SenderSleeps = 16,    // so does the feeding thread whose turn it is
    };
    template <class Ready>
    std::uint32_t wait_until(Ready ready, Flag sleeps, bool spin);

    // Feeding threads take turns: the one holding it is the only writer of `event_`.
    std::mutex turn_;
    std::atomic<std::uint32_t> state_{0};
    std::atomic<int> senders_;
    std::atomic<int> receiver_cpu_{-1};
    // Written while `Full` is clear by the sender whose turn it is, read and cleared while it is
    // set by the receiver.
    std::optional<CommandEvent> event_;
};

}  // namespace trellis::plugins::shell::detail
