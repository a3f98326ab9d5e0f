/*
 * Tests how a page's command reaches its answer: the app and window commands built in, a host
 * invoke handler for commands without a plugin prefix, and a probe plug-in registered as both
 * shell and opener. Each call is checked first against the fixture's ACL grants by key, window
 * label and origin, and only then handed to its handler. Answers given later or from another
 * thread arrive through posted tasks and are dropped once the page's document has gone. The last
 * test covers the raw receive path, where only text that starts with the runtime's key is taken
 * up.
 */
#include <gtest/gtest.h>

#include <thread>

#include "ipc_fixture.hpp"

namespace {

using namespace ipc_test;

// Set by the host handler so a case can tell whether a call reached it; cleared before each case.
std::string last_host_command;

// Answers "secret_get"; declines everything else, as the host's handler does.
bool host_handler(trellis::InvokeRequest& request) {
    last_host_command = request.command;
    if (request.command != "secret_get") return false;
    request.responder.resolve("kept");
    return true;
}

// A plug-in that shows what it was given, keeps responders when asked, and has one command.
class ProbePlugin final : public trellis::Plugin {
public:
    explicit ProbePlugin(std::string name) : name_(std::move(name)) {}
    std::string_view name() const override { return name_; }
    // kill and open_url are answered at once with null; spawn keeps its responder in `held` so a
    // test can answer later, from another thread or after the page is gone; all three record the
    // grant and scopes they were given. Any other name returns false.
    bool invoke(trellis::App&, trellis::PluginCommand& command) override {
        if (command.name == "kill" || command.name == "open_url") {
            seen.push_back({std::string(command.name), command.grant.size(), command.scopes, command.global_scope});
            command.request.responder.resolve(nullptr);
            return true;
        }
        if (command.name == "spawn") {
            seen.push_back({std::string(command.name), command.grant.size(), command.scopes, command.global_scope});
            held.push_back(std::move(command.request.responder));
            return true;
        }
        return false;
    }
    // What one call carried: the command name after the plug-in prefix, the number of grant
    // entries for its key, and its command and global scopes.
    struct Seen {
        std::string command;
        std::size_t grant_entries;
        std::vector<trellis::acl::CommandScope> scopes;
        std::optional<trellis::acl::CommandScope> global_scope;
    };
    // Static, so the shell and opener instances share them; probe_builder clears them for each
    // test.
    inline static std::vector<Seen> seen;
    inline static std::vector<trellis::Responder> held;

private:
    std::string name_;
};

// Registers two probes under the names shell and opener, plus the host handler, with empty
// records.
trellis::Builder probe_builder() {
    ProbePlugin::seen.clear();
    ProbePlugin::held.clear();
    trellis::Builder builder;
    builder.plugin(std::make_unique<ProbePlugin>("shell")).plugin(std::make_unique<ProbePlugin>("opener"));
    builder.invoke_handler(host_handler);
    return builder;
}

class DispatchTest : public IpcTest {
protected:
    // The dispatch fixture's app gets the probes and the host handler in place of a bare builder.
    DispatchTest() : IpcTest(probe_builder()) {}
};

// The first four answers come from the fixture's manifest, and secret_get goes to the host handler
// because it has no plugin prefix. Window label and origin must match a grant exactly: Main, main2
// and an empty label are refused, as are calls from a non-local page, and keys with an extra part
// or no command part are not in the grant table.
TEST_F(DispatchTest, EachCommandGetsItsAnswerOrRefusal) {
    struct Case {
        Call call;
        bool resolved;
        nlohmann::json payload;
    };
    const Case cases[] = {
        {{"plugin:app|version"}, true, "0.16.8"},
        {{"plugin:app|name"}, true, "Mondrevix"},
        {{"plugin:app|identifier"}, true, "dev.mondrevix.desktop"},
        {{"plugin:app|trellis_version"}, true, std::string(trellis::version)},
        {{"secret_get"}, true, "kept"},
        {{"plugin:shell|kill"}, true, nullptr},
        // Known to a catalogue, not granted.
        {{"plugin:window|maximize"}, false, "Command plugin:window|maximize not allowed by ACL"},
        // Granted and answered by the shell's window group: its arguments are checked.
        {{"plugin:window|set_focus"}, false, "invalid argument `label` of command `plugin:window|set_focus`: missing"},
        // The host's handler declines: the whole text is named.
        {{"Secret_get"}, false, "Command Secret_get not found"},
        {{"secret_get "}, false, "Command secret_get  not found"},
        // From a page of another origin, or from another window.
        {{"secret_get", {}, "main", false}, false, "Command secret_get not allowed by ACL"},
        {{"plugin:app|version", {}, "main", false}, false, "Command plugin:app|version not allowed by ACL"},
        {{"plugin:app|version", {}, "Main"}, false, "Command plugin:app|version not allowed by ACL"},
        {{"plugin:app|version", {}, "main2"}, false, "Command plugin:app|version not allowed by ACL"},
        {{"plugin:app|version", {}, ""}, false, "Command plugin:app|version not allowed by ACL"},
        {{"plugin:app|version|x"}, false, "Command plugin:app|version|x not allowed by ACL"},
        {{"plugin:app"}, false, "Command plugin:app not allowed by ACL"},
    };
    for (const auto& c : cases) {
        last_host_command.clear();
        auto reply = send(c.call);
        auto [resolved, payload] = answer_of(*reply);
        EXPECT_EQ(resolved, c.resolved) << c.call.command;
        EXPECT_EQ(payload, c.payload) << c.call.command;
        // Calls from a foreign origin must never reach the host handler; a local call may, as
        // Secret_get does before it is declined.
        if (!c.call.local) {
            EXPECT_EQ(last_host_command, "") << "a refused command reached the handler";
        }
    }
}

TEST_F(DispatchTest, APluginCommandCarriesItsGrantAndScopes) {
    send({"plugin:shell|kill"});
    send({"plugin:opener|open_url"});
    send({"plugin:shell|spawn"});
    ASSERT_EQ(ProbePlugin::seen.size(), 3u);

    // kill's key has a single grant with no scope id, so it carries no scopes.
    const auto& kill = ProbePlugin::seen[0];
    EXPECT_EQ(kill.grant_entries, 1u);
    EXPECT_TRUE(kill.scopes.empty());
    EXPECT_FALSE(kill.global_scope);

    // open_url carries the global scope stored for the opener plug-in.
    const auto& open = ProbePlugin::seen[1];
    ASSERT_TRUE(open.global_scope);
    EXPECT_EQ(open.global_scope->allow, (std::vector<nlohmann::json>{{{"url", "https://*"}}}));

    // spawn's grant names scope id 1, so it carries that command scope's allow entries.
    const auto& spawn = ProbePlugin::seen[2];
    ASSERT_EQ(spawn.scopes.size(), 1u);
    EXPECT_EQ(spawn.scopes[0].allow, (std::vector<nlohmann::json>{{{"name", "binaries/mondrevix-agent"}}}));
}

TEST_F(DispatchTest, AnAnswerFromAnotherThreadArrivesOnTheMainThread) {
    auto reply = send({"plugin:shell|spawn"});
    ASSERT_EQ(ProbePlugin::held.size(), 1u);
    // The responder is moved into the worker and settled there.
    std::thread worker([responder = std::move(ProbePlugin::held[0])]() mutable { responder.resolve(42); });
    worker.join();
    // The answer is posted, not given, so the reply stays empty until the main loop runs.
    EXPECT_TRUE(reply->answers.empty());
    backend_->run_posted();
    EXPECT_EQ(answer_of(*reply).payload, 42);
}

TEST_F(DispatchTest, AnAnswerForADocumentThatHasGoneDoesNothing) {
    auto reloaded = send({"plugin:shell|spawn"});
    auto closed = send({"plugin:shell|spawn"});
    ASSERT_EQ(ProbePlugin::held.size(), 2u);

    // A new document in the same web view acts as a reload; the first held call belonged to the
    // old page.
    commit(webview_);
    ProbePlugin::held[0].resolve("late");
    // Removing the web view acts as the page being closed; the second held call is rejected after
    // it.
    backend_->host->webview_removed(webview_);
    ProbePlugin::held[1].reject("late");
    backend_->run_posted();
    // Neither late answer reaches its reply once the posted tasks run.
    EXPECT_TRUE(reloaded->answers.empty());
    EXPECT_TRUE(closed->answers.empty());
}

TEST_F(DispatchTest, OnlyKeyedMessagesAreAnswered) {
    const std::string envelope = R"({"cmd":"plugin:app|version","payload":{}})";
    // The sender as a local page of window main, as dispatch would see it.
    const trellis::ipc::Sender sender{.page = page_, .window = "main", .webview = "main", .local = true,
                                      .url = "trellis://localhost/"};
    const auto& key = runtime().key().text();

    auto unkeyed = std::make_shared<RecordingReply>();
    // Text without the key is not taken up at all: receive returns false and never answers.
    EXPECT_FALSE(trellis::ipc::receive(app(), sender, envelope, unkeyed));

    auto unreadable = std::make_shared<RecordingReply>();
    // A keyed message that cannot be read is taken up and rejected with its reason.
    EXPECT_TRUE(trellis::ipc::receive(app(), sender, key + "{", unreadable));

    auto keyed = std::make_shared<RecordingReply>();
    EXPECT_TRUE(trellis::ipc::receive(app(), sender, key + envelope, keyed));
    // Runs the tasks the receive calls posted before the answers are checked, since receive,
    // unlike the fixture's send, does not run them itself.
    backend_->run_posted();

    using Settled = RecordingReply::Settled;
    EXPECT_TRUE(unkeyed->answers.empty());
    EXPECT_EQ(unreadable->answers, (std::vector<Settled>{{false, R"("invalid IPC message: the envelope is not JSON")"}}));
    EXPECT_EQ(keyed->answers, (std::vector<Settled>{{true, R"("0.16.8")"}}));
}

}  // namespace
