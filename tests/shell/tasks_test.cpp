#include "trellis/tasks.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <latch>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using trellis::TaskPool;

// Waits for a state the pool reaches on its own after a task returns.
template <class Condition>
void wait_until(Condition condition) {
    while (!condition()) std::this_thread::yield();
}

TEST(TaskPool, RunsEveryTaskAndTheDestructorWaitsForThem) {
    std::atomic<int> ran{0};
    {
        TaskPool pool;
        std::latch all(64);
        for (int i = 0; i < 64; ++i) {
            ASSERT_TRUE(pool.spawn([&] {
                ++ran;
                all.count_down();
            }));
        }
        all.wait();
        // Spawned from a task while the pool is being destroyed: still run.
        ASSERT_TRUE(pool.spawn([&] { ASSERT_TRUE(pool.spawn([&] { ++ran; })); }));
    }
    EXPECT_EQ(ran.load(), 65);
}

TEST(TaskPool, LongTasksDoNotStarveAShortOne) {
    TaskPool pool({.warm_threads = 1});
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    constexpr int long_tasks = 32;
    std::latch started(long_tasks);
    for (int i = 0; i < long_tasks; ++i) {
        ASSERT_TRUE(pool.spawn([&started, gate] {
            started.count_down();
            gate.wait();
        }));
    }
    started.wait();
    std::promise<void> short_done;
    ASSERT_TRUE(pool.spawn([&] { short_done.set_value(); }));
    short_done.get_future().wait();  // would hang if it waited for a busy worker
    EXPECT_EQ(pool.thread_count(), long_tasks + 1u);
    release.set_value();
}

TEST(TaskPool, ReusesAnIdleWorker) {
    TaskPool pool;
    std::thread::id first;
    for (int i = 0; i < 20; ++i) {
        std::promise<std::thread::id> ran_on;
        ASSERT_TRUE(pool.spawn([&] { ran_on.set_value(std::this_thread::get_id()); }));
        std::thread::id id = ran_on.get_future().get();
        if (i == 0) first = id;
        EXPECT_EQ(id, first);
        wait_until([&] { return pool.idle_count() == 1; });
    }
    EXPECT_EQ(pool.thread_count(), 1u);
}

TEST(TaskPool, IdleWorkersBeyondTheWarmOnesEnd) {
    TaskPool pool({.warm_threads = 1, .idle_timeout = std::chrono::milliseconds(1)});
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    std::latch started(3);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(pool.spawn([&started, gate] {
            started.count_down();
            gate.wait();
        }));
    }
    started.wait();
    EXPECT_EQ(pool.thread_count(), 3u);
    release.set_value();
    wait_until([&] { return pool.thread_count() == 1; });
    // The warm worker still takes work.
    std::promise<void> done;
    ASSERT_TRUE(pool.spawn([&] { done.set_value(); }));
    done.get_future().wait();
}

TEST(TaskPoolDeathTest, AnExceptionEscapingATaskIsFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            TaskPool pool;
            (void)pool.spawn([] { throw std::runtime_error("disk gone"); });
        },
        testing::ExitedWithCode(101), "a task ended by an exception: disk gone");
}

TEST(TaskPool, TheProcessWidePoolRunsTasks) {
    std::promise<void> done;
    ASSERT_TRUE(trellis::spawn_task([&] { done.set_value(); }));
    done.get_future().wait();
}

TEST(SerialQueue, RunsTasksOneAtATimeInTheOrderQueued) {
    trellis::SerialQueue queue;
    std::mutex mutex;
    std::vector<int> order;
    std::atomic<int> running{0};
    std::atomic<bool> overlapped{false};
    std::latch all(200);
    for (int i = 0; i < 200; ++i) {
        ASSERT_TRUE(queue.queue([&, i] {
            if (++running > 1) overlapped = true;
            {
                std::lock_guard hold(mutex);
                order.push_back(i);
            }
            if (i % 50 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
            --running;
            all.count_down();
        }));
    }
    all.wait();
    EXPECT_FALSE(overlapped);
    std::vector<int> expected(200);
    for (int i = 0; i < 200; ++i) expected[i] = i;
    EXPECT_EQ(order, expected);
}

TEST(SerialQueue, AWaitingTaskHoldsUpOnlyItsOwnQueue) {
    trellis::SerialQueue stalled, other;
    std::promise<void> release;
    std::promise<void> started;
    ASSERT_TRUE(stalled.queue([&, gate = release.get_future().share()] {
        started.set_value();
        gate.wait();
    }));
    started.get_future().wait();
    std::atomic<bool> behind{false};
    ASSERT_TRUE(stalled.queue([&] { behind = true; }));
    std::promise<void> done;
    ASSERT_TRUE(other.queue([&] { done.set_value(); }));
    done.get_future().wait();  // would hang if the queues shared a thread
    EXPECT_FALSE(behind);
    release.set_value();
    wait_until([&] { return behind.load(); });
}

TEST(SerialQueue, TheDestructorDropsTheTasksNotStartedAndWaitsForTheRunningOne) {
    std::atomic<bool> finished{false}, dropped_ran{false};
    std::promise<void> started;
    {
        trellis::SerialQueue queue;
        ASSERT_TRUE(queue.queue([&] {
            started.set_value();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            finished = true;
        }));
        ASSERT_TRUE(queue.queue([&] { dropped_ran = true; }));
        started.get_future().wait();
    }
    EXPECT_TRUE(finished);
    EXPECT_FALSE(dropped_ran);
}

}  // namespace
