/*
 * Tests the event commands and host listeners through the IPC fixture. A page registers listeners
 * with plugin:event|listen, naming an event, a target and a callback number. Emits from the host
 * or from a page's emit and emit_to commands are not delivered at once but posted to the main
 * loop, so each test runs the posted tasks and then reads the recorded RunCallback pushes.
 * Unlisten removes only the calling page's own listener, and a new document in the same web view
 * drops the old page's listeners. Host listeners registered with app().listen hear the same events
 * on the main thread, and bad names, targets and numbers are refused with errors that name the
 * argument and the command.
 */
#include <gtest/gtest.h>

#include <thread>

#include "ipc_fixture.hpp"

namespace {

using namespace ipc_test;
using Kind = trellis::PagePush::Kind;

// A target of kind Any: a listener with it is reached by every emit of its event, even an emit_to
// a label that nobody uses.
nlohmann::json any() { return {{"kind", "Any"}}; }
// A target of kind AnyLabel: a listener with it is reached by plain emit, by emit_to Any and by
// emit_to its own label, but not by emit_to another label.
nlohmann::json label(const char* name) { return {{"kind", "AnyLabel"}, {"label", name}}; }

class EventTest : public IpcTest {
protected:
    // Registers a listener of the page through the event command; returns its event id.
    nlohmann::json listen(const char* event, nlohmann::json target, std::uint32_t handler,
                          const trellis::PageRef& from) {
        // The resolved payload is the new event id; if the command is refused, `id` holds the
        // error text, which the failure message then shows.
        auto reply = send({"plugin:event|listen", {{"event", event}, {"target", target}, {"handler", handler}}}, from);
        auto [resolved, id] = answer_of(*reply);
        EXPECT_TRUE(resolved) << id;
        return id;
    }
    // Listens as the fixture's own page.
    nlohmann::json listen(const char* event, nlohmann::json target, std::uint32_t handler) {
        return listen(event, std::move(target), handler, page_);
    }

    // The callbacks that received pushes, with what they got.
    std::vector<std::pair<std::uint32_t, nlohmann::json>> delivered() {
        // Each recorded push must be a RunCallback; its payload text is parsed back into JSON and
        // paired with the callback number it targets.
        std::vector<std::pair<std::uint32_t, nlohmann::json>> seen;
        for (const auto& p : backend_->pushes) {
            EXPECT_EQ(p.push.kind, Kind::RunCallback);
            seen.emplace_back(p.push.callback, nlohmann::json::parse(p.push.payload));
        }
        // Clearing makes each call return only what arrived since the previous one, which the case
        // loop below relies on.
        backend_->pushes.clear();
        return seen;
    }
};

TEST_F(EventTest, AListenerOfThePageReceivesTheEventWithItsIdAndPayload) {
    auto id = listen("sidecar-ready", any(), 7);
    ASSERT_TRUE(app().emit("sidecar-ready", {{"port", 49152}, {"token", "t"}}));
    EXPECT_TRUE(backend_->pushes.empty()) << "delivery waits for the main loop";
    // Running the posted task is what turns the emit into a push.
    backend_->run_posted();
    auto seen = delivered();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].first, 7u);
    // The callback receives the event name, the listener's id as listen returned it, and the
    // payload unchanged.
    EXPECT_EQ(seen[0].second, (nlohmann::json{{"event", "sidecar-ready"},
                                              {"id", id},
                                              {"payload", {{"port", 49152}, {"token", "t"}}}}));
    // delivered() has emptied the recorded pushes.
    EXPECT_EQ(backend_->pushes.size(), 0u);
}

// Listeners 1 to 3 hear "e" with targets Any, main and other, and 4 hears only "f". Plain emit
// ignores targets and reaches 1, 2 and 3; emit_to label main reaches 1 (Any) and 2 but not 3;
// emit_to an unknown label still reaches the Any listener 1; an event with no listener reaches
// nobody. The vectors are compared in order, so deliveries follow the order of the listen calls.
TEST_F(EventTest, TheTargetSelectsTheListeners) {
    listen("e", any(), 1);
    listen("e", label("main"), 2);
    listen("e", label("other"), 3);
    listen("f", any(), 4);
    struct Case {
        const char* command;
        nlohmann::json args;
        std::vector<std::uint32_t> reached;
    };
    const Case cases[] = {
        {"plugin:event|emit", {{"event", "e"}}, {1, 2, 3}},
        {"plugin:event|emit_to", {{"event", "e"}, {"target", any()}}, {1, 2, 3}},
        {"plugin:event|emit_to", {{"event", "e"}, {"target", label("main")}}, {1, 2}},
        {"plugin:event|emit_to", {{"event", "e"}, {"target", label("nobody")}}, {1}},
        {"plugin:event|emit", {{"event", "g"}}, {}},
    };
    for (const auto& c : cases) {
        // send already runs the posted tasks, so delivered() sees this case's pushes straight
        // away.
        EXPECT_TRUE(answer_of(*send({c.command, c.args})).resolved);
        std::vector<std::uint32_t> reached;
        for (const auto& [callback, event] : delivered()) {
            reached.push_back(callback);
            EXPECT_EQ(event["payload"], nullptr) << "an event sent without a payload carries null";
        }
        EXPECT_EQ(reached, c.reached) << c.args.dump();
    }
}

TEST_F(EventTest, UnlistenRemovesOnlyThePagesOwnListener) {
    // A second web view with the same labels; its page owns the other listener.
    auto other_page = commit(backend_->host->webview_added("main", "main"));
    auto mine = listen("e", any(), 1);
    auto theirs = listen("e", any(), 2, other_page);

    // Unlisten of another page's id resolves but removes nothing, and so does the page's own id
    // under a different event name; both listeners still hear "e" below.
    EXPECT_TRUE(answer_of(*send({"plugin:event|unlisten", {{"event", "e"}, {"eventId", theirs}}})).resolved);
    EXPECT_TRUE(answer_of(*send({"plugin:event|unlisten", {{"event", "f"}, {"eventId", mine}}})).resolved);
    ASSERT_TRUE(app().emit("e", nullptr));
    backend_->run_posted();
    EXPECT_EQ(delivered().size(), 2u);

    // The right event and the page's own id remove listener 1, leaving only the other page's
    // listener 2.
    send({"plugin:event|unlisten", {{"event", "e"}, {"eventId", mine}}});
    ASSERT_TRUE(app().emit("e", nullptr));
    backend_->run_posted();
    auto seen = delivered();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].first, 2u);
}

TEST_F(EventTest, ANewDocumentDropsTheListenersOfTheOldOne) {
    listen("e", any(), 1);
    // A new document in the same web view yields a new page; listener 1 belonged to the old one
    // and is no longer reached.
    auto next = commit(webview_);
    listen("e", any(), 2, next);
    ASSERT_TRUE(app().emit("e", 1));
    backend_->run_posted();
    auto seen = delivered();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].first, 2u);
}

TEST_F(EventTest, HostListenersHearEventsFromAnyThreadOnTheMainThreadInOrder) {
    std::vector<std::pair<std::string, nlohmann::json>> heard;
    // Starts true and is and-ed on each call, so a single call off the main thread leaves it
    // false.
    bool on_main = true;
    auto id = app().listen("deep-link://new-url", [&](const trellis::Event& event) {
        heard.emplace_back(event.name, event.payload);
        on_main = on_main && app().on_main_thread();
    });
    // listen gives an id to unlisten with on success and a false value on refusal.
    ASSERT_TRUE(id);
    std::thread worker([&] {
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(app().emit("deep-link://new-url", {"mondrevix://fork/" + std::to_string(i)}));
    });
    worker.join();
    // The worker's emits are accepted but posted, so nothing is heard until the main loop runs
    // them.
    EXPECT_TRUE(heard.empty());
    // A page's emit and emit_to reach host listeners too.
    send({"plugin:event|emit_to", {{"event", "deep-link://new-url"}, {"target", label("main")}, {"payload", 3}}});
    // One run delivers the three worker emits in their order and then the page's emit_to, four
    // calls in all.
    backend_->run_posted();
    EXPECT_TRUE(on_main);
    ASSERT_EQ(heard.size(), 4u);
    EXPECT_EQ(heard[0].second, nlohmann::json{"mondrevix://fork/0"});
    EXPECT_EQ(heard[2].second, nlohmann::json{"mondrevix://fork/2"});
    EXPECT_EQ(heard[3].second, 3);

    // After unlisten the callback is gone: a further emit is accepted, but the count of heard
    // events stays at four.
    app().unlisten(*id);
    ASSERT_TRUE(app().emit("deep-link://new-url", nullptr));
    backend_->run_posted();
    EXPECT_EQ(heard.size(), 4u);
}

// Each refusal rejects the call with a text naming the argument, the command and the reason. Event
// names allow only the listed characters, so a space or an empty name fails; targets must be Any,
// or AnyLabel with a label; handler must fit 32 unsigned bits and eventId 64, and a string is
// refused; emit_to requires a target; arguments given as an array fail on the first argument read.
TEST_F(EventTest, BadNamesAndTargetsAreRefusedWithTheirArgument) {
    struct Case {
        const char* command;
        nlohmann::json args;
        const char* error;
    };
    const Case cases[] = {
        {"plugin:event|listen", {{"target", any()}, {"handler", 1}},
         "invalid argument `event` of command `plugin:event|listen`: missing"},
        {"plugin:event|listen", {{"event", "sidecar ready"}, {"target", any()}, {"handler", 1}},
         "invalid argument `event` of command `plugin:event|listen`: an event name holds only letters, digits, "
         "\"-\", \"/\", \":\" and \"_\""},
        {"plugin:event|listen", {{"event", ""}, {"target", any()}, {"handler", 1}},
         "invalid argument `event` of command `plugin:event|listen`: an event name holds only letters, digits, "
         "\"-\", \"/\", \":\" and \"_\""},
        {"plugin:event|listen", {{"event", "e"}, {"target", {{"kind", "Window"}, {"label", "main"}}}, {"handler", 1}},
         "invalid argument `target` of command `plugin:event|listen`: the kind of an event target is \"Any\" or "
         "\"AnyLabel\""},
        {"plugin:event|listen", {{"event", "e"}, {"target", {{"kind", "AnyLabel"}}}, {"handler", 1}},
         "invalid argument `target` of command `plugin:event|listen`: an event target of kind \"AnyLabel\" needs a "
         "\"label\" text"},
        {"plugin:event|listen", {{"event", "e"}, {"target", any()}, {"handler", -1}},
         "invalid argument `handler` of command `plugin:event|listen`: expected a whole number from 0 to 4294967295, "
         "got -1"},
        {"plugin:event|unlisten", {{"event", "e"}, {"eventId", "1"}},
         "invalid argument `eventId` of command `plugin:event|unlisten`: expected a whole number from 0 to "
         "18446744073709551615, got string"},
        {"plugin:event|emit_to", {{"event", "e"}},
         "invalid argument `target` of command `plugin:event|emit_to`: missing"},
        {"plugin:event|emit", nlohmann::json::array({"e"}),
         "invalid argument `event` of command `plugin:event|emit`: the arguments are array, not an object"},
    };
    for (const auto& c : cases) {
        auto [resolved, payload] = answer_of(*send({c.command, c.args}));
        EXPECT_FALSE(resolved);
        EXPECT_EQ(payload, c.error);
    }
    // The host's own emit and listen apply the same name rule, returning a false value instead of
    // an error text.
    EXPECT_FALSE(app().emit("", nullptr));
    EXPECT_FALSE(app().listen("a b", [](const trellis::Event&) {}));
}

}  // namespace
