/*
 * Drives window requests through an App built on a recording backend. It checks that a window is
 * found only by its exact label and that requests made on the test's own thread reach the backend
 * at once. It also checks that requests from another thread wait in the backend's queue, keeping
 * their order, until run_posted runs them.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "trellis/app.hpp"
#include "trellis/backend.hpp"

namespace {

// Records window requests; posted tasks wait until the test runs them.
class RecordingBackend final : public trellis::Backend {
public:
    explicit RecordingBackend(std::vector<std::string>& journal) : journal_(journal) {}
    trellis::Result<void> init(trellis::BackendHost&) override { return {}; }
    trellis::Result<void> create_window(const trellis::WindowConfig&) override { return {}; }
    int run(std::function<void()>) override { return 0; }
    void quit(int) override {}
    // Called from any thread, so the queue is guarded by mutex_.
    void post(std::function<void()> task) override {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    bool has_window(std::string_view label) const override { return label == "main"; }
    trellis::Result<void> unminimize(std::string_view label) override { return record("unminimize", label); }
    trellis::Result<void> set_focus(std::string_view label) override { return record("set_focus", label); }

    // Takes the whole queue under the lock and runs it after releasing the lock, so a task that
    // posts again cannot block on mutex_; such a task waits for the next call.
    void run_posted() {
        std::deque<std::function<void()>> tasks;
        {
            std::lock_guard lock(mutex_);
            tasks.swap(tasks_);
        }
        for (auto& task : tasks) task();
    }

private:
    trellis::Result<void> record(std::string request, std::string_view label) {
        journal_.push_back(request + ":" + std::string(label));
        return {};
    }
    std::vector<std::string>& journal_;
    std::mutex mutex_;
    std::deque<std::function<void()>> tasks_;
};

struct Fixture {
    std::vector<std::string> journal;
    // Points into the backend that app owns; valid only while app lives.
    RecordingBackend* backend = nullptr;
    std::unique_ptr<trellis::App> app;

    Fixture() {
        auto owned = std::make_unique<RecordingBackend>(journal);
        backend = owned.get();
        // Assumes the build succeeds; this backend's init and create_window return success
        // unconditionally.
        app = std::move(trellis::Builder().build(trellis::AppManifest{}, std::move(owned)).value());
    }
};

TEST(WindowRequests, FoundByLabelOnly) {
    Fixture f;
    EXPECT_TRUE(f.app->get_window("main"));
    // Labels match exactly: a different case, a trailing space and the empty label all miss.
    for (const char* label : {"Main", "main ", "", "other"}) EXPECT_FALSE(f.app->get_window(label)) << label;
}

TEST(WindowRequests, TakeEffectAtOnceOnTheMainThread) {
    Fixture f;
    auto window = f.app->get_window("main");
    ASSERT_TRUE(window->unminimize());
    ASSERT_TRUE(window->set_focus());
    EXPECT_EQ(f.journal, (std::vector<std::string>{"unminimize:main", "set_focus:main"}));
}

TEST(WindowRequests, FromAnotherThreadAreQueuedInOrder) {
    Fixture f;
    auto window = *f.app->get_window("main");
    std::thread([window]() mutable {
        for (int i = 0; i < 3; ++i) {
            (void)window.unminimize();
            (void)window.set_focus();
        }
    }).join();
    // Three rounds of two requests produce six queued tasks and no journal entries until
    // run_posted.
    EXPECT_TRUE(f.journal.empty()) << "nothing may touch a window off the main thread";
    f.backend->run_posted();
    std::vector<std::string> expected;
    for (int i = 0; i < 3; ++i) expected.insert(expected.end(), {"unminimize:main", "set_focus:main"});
    EXPECT_EQ(f.journal, expected);
}

}  // namespace
