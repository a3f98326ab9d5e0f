/*
 * Tests the app builder, the running app, the type-keyed state registry and the Guarded lock.
 * FakeBackend replaces a windowing loop by running posted tasks in order. NamedPlugin logs its
 * setup and its Ready event into the shared journal, so one string shows the order of a start-up.
 * Death tests run the app in a child process through run_until_exit. They match the journal that
 * the Exit callback writes to stderr, or the fatal message, and expect fatal failures to exit with
 * code 101.
 */
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <iostream>
#include <thread>
#include <nlohmann/json.hpp>

#include "trellis/app.hpp"
#include "trellis/backend.hpp"
#include "trellis/guarded.hpp"

namespace {

using trellis::App;
using trellis::RunEvent;
namespace run_event = trellis::run_event;

std::string journal;  // what happened, in order; printed at exit so death tests can match it

// A loop without a display: runs posted tasks in order until asked to quit.
class FakeBackend final : public trellis::Backend {
public:
    // window_fails makes every create_window return an error, which the run tests expect to be
    // fatal.
    explicit FakeBackend(bool window_fails = false) : window_fails_(window_fails) {}
    trellis::Result<void> init(trellis::BackendHost&) override { return {}; }
    trellis::Result<void> create_window(const trellis::WindowConfig& window) override {
        if (window_fails_) return trellis::Error{"no room for a window"};
        journal += "window:" + window.label + " ";
        return {};
    }
    // on_start is queued like any task, so tasks it posts run after it returns. The loop stops
    // once quit is called, leaving later tasks unrun, or when the queue empties, and returns the
    // last quit code (0 if quit was never called).
    int run(std::function<void()> on_start) override {
        tasks_.push_back(std::move(on_start));
        while (!quit_ && !tasks_.empty()) {
            auto task = std::move(tasks_.front());
            tasks_.pop_front();
            task();
        }
        return code_;
    }
    // Only records the request; the current task finishes and run checks the flag before taking
    // the next one.
    void quit(int code) override {
        quit_ = true;
        code_ = code;
    }
    void post(std::function<void()> task) override { tasks_.push_back(std::move(task)); }

private:
    bool window_fails_;
    std::deque<std::function<void()>> tasks_;
    bool quit_ = false;
    int code_ = 0;
};

class NamedPlugin final : public trellis::Plugin {
public:
    NamedPlugin(std::string name, std::string tag = "", bool fails = false)
        : name_(std::move(name)), tag_(std::move(tag)), fails_(fails) {}
    std::string_view name() const override { return name_; }
    // A failing plug-in returns before logging, so the journal shows only setups that succeeded.
    trellis::Result<void> setup(App&) override {
        if (fails_) return trellis::Error{"cannot open its file"};
        journal += "setup:" + name_ + " ";
        return {};
    }
    // An empty tag means no page script, which lets the page-script test check that such plug-ins
    // add nothing.
    std::vector<std::string> page_scripts() const override {
        return tag_.empty() ? std::vector<std::string>{} : std::vector<std::string>{tag_};
    }
    void on_event(App&, const RunEvent& event) override {
        if (std::holds_alternative<run_event::Ready>(event)) journal += "plugin-ready:" + name_ + " ";
    }

private:
    std::string name_, tag_;
    bool fails_;
};

trellis::AppManifest manifest_with_window() {
    trellis::AppManifest manifest;
    manifest.config.windows.push_back({.label = "main"});
    // create = false: the run tests expect only window:main in the journal, so this window is not
    // created at Ready.
    manifest.config.windows.push_back({.label = "hidden", .create = false});
    return manifest;
}

// Names events for the journal; any alternative other than the three listed is logged as window.
std::string event_name(const RunEvent& event) {
    return std::visit(
        [](const auto& e) -> std::string {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, run_event::Ready>) return "ready";
            if constexpr (std::is_same_v<E, run_event::ExitRequested>)
                return "exit-requested(" + (e.code ? std::to_string(*e.code) : std::string("none")) + ")";
            if constexpr (std::is_same_v<E, run_event::Exit>) return "exit";
            return "window";
        },
        event);
}

// Builds and runs the app and never returns. A failed build exits with code 3, unlike the fatal
// code 101, so a death test can tell the two apart. On Ready the callback asks to exit with
// exit_code; on Exit it prints the journal so EXPECT_EXIT can match the whole start-up order.
[[noreturn]] void run_until_exit(trellis::Builder builder, std::unique_ptr<trellis::Backend> backend,
                                 int exit_code) {
    // Cleared before the build because the journal is global and plug-in setup during build
    // already writes to it.
    journal.clear();
    auto app = builder.build(manifest_with_window(), std::move(backend));
    if (!app) {
        std::cerr << "build failed: " << app.error().message << std::endl;
        std::_Exit(3);
    }
    app.value()->run([exit_code](App& a, const RunEvent& event) {
        journal += "callback:" + event_name(event) + " ";
        if (std::holds_alternative<run_event::Ready>(event)) a.exit(exit_code);
        if (std::holds_alternative<run_event::Exit>(event)) std::cerr << journal << std::endl;
    });
}

TEST(BuilderTest, AddingAPluginNameAgainReplacesTheEarlierOneAtTheEnd) {
    trellis::Builder builder;
    // Re-adding a removes the first a and appends the new one, so the order becomes b, a rather
    // than a, b.
    builder.plugin(std::make_unique<NamedPlugin>("a")).plugin(std::make_unique<NamedPlugin>("b"));
    builder.plugin(std::make_unique<NamedPlugin>("a"));
    EXPECT_EQ(builder.plugin_names(), (std::vector<std::string>{"b", "a"}));
}

TEST(BuilderTest, PageScriptsAreWrappedInPluginOrder) {
    trellis::Builder builder;
    builder.plugin(std::make_unique<NamedPlugin>("first", "one();"))
        .plugin(std::make_unique<NamedPlugin>("quiet"))
        .plugin(std::make_unique<NamedPlugin>("second", "two();"));
    auto app = builder.build({}, std::make_unique<FakeBackend>());
    ASSERT_TRUE(app);
    // Each script is wrapped in its own function expression, in plug-in order; quiet adds none.
    EXPECT_EQ(app.value()->page_scripts(),
              (std::vector<std::string>{"(function () { one(); })();", "(function () { two(); })();"}));
}

TEST(BuilderTest, AFailingPluginSetupFailsTheBuildAndNamesThePlugin) {
    journal.clear();
    trellis::Builder builder;
    builder.plugin(std::make_unique<NamedPlugin>("early"))
        .plugin(std::make_unique<NamedPlugin>("log", "", true))
        .plugin(std::make_unique<NamedPlugin>("late"));
    auto app = builder.build({}, std::make_unique<FakeBackend>());
    ASSERT_FALSE(app);
    EXPECT_EQ(app.error().message, "plug-in \"log\" failed to set up: cannot open its file");
    // Plug-ins are set up in order and the build stops at the first failure, so late is never set
    // up.
    EXPECT_EQ(journal, "setup:early ");
}

TEST(AppTest, APluginAddedWhileRunningIsSetUpFirstAndLeftOutWhenThatFails) {
    journal.clear();
    trellis::Builder builder;
    builder.plugin(std::make_unique<NamedPlugin>("a"));
    auto app = builder.build({}, std::make_unique<FakeBackend>());
    ASSERT_TRUE(app);
    auto failed = app.value()->add_plugin(std::make_unique<NamedPlugin>("broken", "", true));
    ASSERT_FALSE(failed);
    // Unlike a failure during build, add_plugin returns the setup error unchanged, without the
    // plug-in name.
    EXPECT_EQ(failed.error().message, "cannot open its file");
    EXPECT_EQ(app.value()->plugin("broken"), nullptr);
    EXPECT_TRUE(app.value()->add_plugin(std::make_unique<NamedPlugin>("late")));
    EXPECT_TRUE(app.value()->add_plugin(std::make_unique<NamedPlugin>("a")));
    std::vector<std::string> names;
    for (const auto& plugin : app.value()->plugins()) names.emplace_back(plugin->name());
    EXPECT_EQ(names, (std::vector<std::string>{"late", "a"}));
    // The new a is set up before it replaces the earlier one, and it moves to the end.
    EXPECT_EQ(journal, "setup:a setup:late setup:a ");
}

struct Sidecar {};

TEST(StateDeathTest, ASecondValueOfATypeIsFatalAndNamesTheType) {
    // Managing one type twice ends the process with code 101; the parentheses in the type name are
    // escaped for the death-test regex.
    EXPECT_EXIT(
        {
            trellis::Builder builder;
            builder.manage<Sidecar>().manage<Sidecar>();
        },
        testing::ExitedWithCode(101), "state for type '\\(anonymous namespace\\)::Sidecar' is already being managed");
}

TEST(StateTest, ValuesAreFoundByType) {
    trellis::StateRegistry registry;
    registry.manage<int>(4);
    registry.manage<std::string>("four");
    EXPECT_EQ(registry.get<int>(), 4);
    EXPECT_EQ(registry.get<std::string>(), "four");
    // A type that was never managed yields nullptr from try_get rather than a failure.
    EXPECT_EQ(registry.try_get<double>(), nullptr);
}

TEST(GuardedDeathTest, AHolderThatThrowsPoisonsTheLockForTheNextLocker) {
    EXPECT_EXIT(
        {
            trellis::Guarded<int> value(1);
            try {
                // The exception leaves this scope while the lock is held; the next lock() must
                // then end the process with "poisoned" rather than hand out the half-updated
                // value.
                auto lock = value.lock();
                *lock = 2;
                throw std::runtime_error("half-way");
            } catch (const std::runtime_error&) {
            }
            auto again = value.lock();
        },
        testing::ExitedWithCode(101), "poisoned");
}

TEST(GuardedTest, ANormalHolderLeavesTheLockUsable) {
    trellis::Guarded<int> value(1);
    { *value.lock() = 2; }
    EXPECT_EQ(*value.lock(), 2);
}

TEST(GuardedTest, TryLockUsesTheValueOnlyWhenNoOneHoldsIt) {
    trellis::Guarded<int> value(1);
    {
        auto held = value.lock();
        // try_lock runs from another thread while this one holds the lock; it must return false
        // without calling the function.
        std::thread([&] { EXPECT_FALSE(value.try_lock([](int& v) { v = 3; })); }).join();
    }
    // Once the holder's scope has ended, try_lock calls the function and returns true, which the
    // read of 4 confirms.
    EXPECT_TRUE(value.try_lock([](int& v) { v = 4; }));
    EXPECT_EQ(*value.lock(), 4);
}

TEST(RunDeathTest, ReadyCreatesWindowsThenRunsTheHookThenPluginsThenTheCallback) {
    trellis::Builder builder;
    builder.plugin(std::make_unique<NamedPlugin>("p"));
    builder.setup([](App&) -> trellis::Result<void> {
        journal += "hook ";
        return {};
    });
    // Plug-in setup happens during build. At Ready come the windows, the setup hook, the plug-in
    // Ready events and the callback. The exit request carries 7 before the final Exit, and 7
    // becomes the process exit code.
    EXPECT_EXIT(run_until_exit(std::move(builder), std::make_unique<FakeBackend>(), 7), testing::ExitedWithCode(7),
                "^setup:p window:main hook plugin-ready:p callback:ready callback:exit-requested\\(7\\) callback:exit");
}

TEST(RunDeathTest, AFailingSetupHookIsFatalAfterTheWindowExists) {
    trellis::Builder builder;
    builder.setup([](App&) -> trellis::Result<void> {
        // The hook prints the journal itself because Exit is never reached; the match shows
        // window:main was created before the hook ran, followed directly by the fatal message.
        std::cerr << journal;
        return trellis::Error{"the agent is missing"};
    });
    EXPECT_EXIT(run_until_exit(std::move(builder), std::make_unique<FakeBackend>(), 0), testing::ExitedWithCode(101),
                "window:main Failed to setup app: error encountered during setup hook: the agent is missing");
}

TEST(RunDeathTest, AWindowThatCannotBeCreatedIsFatal) {
    // The create_window error text follows the same "Failed to setup app" prefix as a failing
    // setup hook.
    EXPECT_EXIT(run_until_exit(trellis::Builder(), std::make_unique<FakeBackend>(true), 0),
                testing::ExitedWithCode(101), "Failed to setup app: no room for a window");
}

}  // namespace
