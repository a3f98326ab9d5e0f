#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <fstream>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "shell/plugins/shell/src/event_slot.hpp"

namespace {

using trellis::plugins::shell::CommandEvent;
using trellis::plugins::shell::command_event::Stdout;
using trellis::plugins::shell::detail::EventSlot;

constexpr int events_per_sender = 20000;

std::string line_of(const CommandEvent& event) { return std::get<Stdout>(event).line; }

// A sender is let go only once the receiver has taken its previous event: right after the
// receiver has taken event i, at most event i + 1 can have been handed over as well.
TEST(EventSlot, HoldsOneEventAtATimeInOrder) {
    EventSlot slot(1);
    std::atomic<int> handed_over{0};
    std::thread sender([&] {
        for (int i = 0; i < events_per_sender; ++i) {
            ASSERT_TRUE(slot.send(Stdout{std::to_string(i)}));
            handed_over.fetch_add(1);
        }
        slot.sender_done();
    });
    int taken = 0;
    while (auto event = slot.receive()) {
        ASSERT_EQ(line_of(*event), std::to_string(taken));
        ASSERT_LE(handed_over.load(), taken + 2);
        ++taken;
    }
    sender.join();
    EXPECT_EQ(taken, events_per_sender);
}

// Three feeding threads at once: nothing lost, each one's events in its order, and the channel
// closes only after the last one has finished.
TEST(EventSlot, SendersTakeTurnsAndTheChannelClosesAfterTheLast) {
    constexpr int senders = 3;
    EventSlot slot(senders);
    std::vector<std::thread> threads;
    for (int s = 0; s < senders; ++s)
        threads.emplace_back([&slot, s] {
            for (int i = 0; i < events_per_sender; ++i) slot.send(Stdout{std::to_string(s) + ":" + std::to_string(i)});
            slot.sender_done();
        });
    std::vector<int> next(senders, 0);
    while (auto event = slot.receive()) {
        const std::string line = line_of(*event);
        const int s = line[0] - '0';
        ASSERT_EQ(line.substr(2), std::to_string(next[s])) << "sender " << s;
        ++next[s];
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(next, std::vector<int>(senders, events_per_sender));
}

// Whether the thread sleeps in the kernel: the state letter after the name in its stat line.
bool sleeping(pid_t thread) {
    std::ifstream stat("/proc/self/task/" + std::to_string(thread) + "/stat");
    std::string line;
    std::getline(stat, line);
    const auto name_end = line.rfind(')');
    return name_end != std::string::npos && line.substr(name_end + 2, 1) == "S";
}

// Senders asleep while the slot is full are woken when the receiver goes, and let go with their
// events dropped; so is every later one.
TEST(EventSlot, AGoneReceiverWakesSleepingSenders) {
    EventSlot slot(2);
    std::atomic<pid_t> ids[2] = {0, 0};
    std::atomic<int> refused{0};
    auto feed = [&](int n) {
        ids[n].store(gettid());
        while (slot.send(Stdout{"line"})) {
        }
        refused.fetch_add(1);
        slot.sender_done();
    };
    std::thread first(feed, 0), second(feed, 1);
    ASSERT_TRUE(slot.receive());
    // Nothing takes the next event: both senders end up asleep, one on the slot, one on its turn.
    while (!ids[0].load() || !ids[1].load() || !sleeping(ids[0].load()) || !sleeping(ids[1].load()))
        std::this_thread::yield();
    slot.receiver_gone();
    first.join();
    second.join();
    EXPECT_EQ(refused.load(), 2);
    EXPECT_FALSE(slot.send(Stdout{"late"}));
}

}  // namespace
