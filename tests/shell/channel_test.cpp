/*
 * A test plug-in keeps every channel its command receives in a static list, so the tests can send
 * on it directly or from another thread. Sends are posted to the backend; running the posted tasks
 * produces the pushes that tell the page to pull a channel, and the page's fetch command then
 * returns the queued messages. pulls both counts and clears the recorded pushes, so each call sees
 * only what came after the previous one.
 */
#include <gtest/gtest.h>

#include <thread>

#include "ipc_fixture.hpp"
#include "trellis/channel.hpp"

namespace {

using namespace ipc_test;

// A plug-in command that starts a stream on the channel in its "onEvent" argument.
class Streamer final : public trellis::Plugin {
public:
    std::string_view name() const override { return "shell"; }
    // Every command of this plug-in is handled alike, because the command name is never checked.
    bool invoke(trellis::App&, trellis::PluginCommand& command) override {
        auto channel = trellis::Channel::from_argument(command.request, "onEvent");
        if (!channel) {
            command.request.responder.reject(channel.error().message);
            return true;
        }
        channels.push_back(*channel);
        command.request.responder.resolve(nullptr);
        return true;
    }
    inline static std::vector<trellis::Channel> channels;
};

trellis::Builder streamer_builder() {
    // The list is static, so it is emptied each time a fixture is built.
    Streamer::channels.clear();
    trellis::Builder builder;
    builder.plugin(std::make_unique<Streamer>());
    return builder;
}

class ChannelTest : public IpcTest {
protected:
    ChannelTest() : IpcTest(streamer_builder()) {}

    std::size_t pulls(std::uint32_t channel) {
        std::size_t count = 0;
        for (const auto& p : backend_->pushes)
            count += p.push.kind == trellis::PagePush::Kind::PullChannel && p.push.callback == channel;
        backend_->pushes.clear();
        return count;
    }
    IpcTest::Answer fetch(std::uint32_t channel) { return fetch(channel, page_); }
    IpcTest::Answer fetch(std::uint32_t channel, const trellis::PageRef& from) {
        return answer_of(*send({std::string(trellis::acl::channel_fetch_command), {{"channel", channel}}}, from));
    }
};

TEST_F(ChannelTest, MessagesFromAnotherThreadArriveInOrderWithOneFetchPerBurst) {
    auto started = answer_of(*send({"plugin:shell|spawn", {{"onEvent", 5}}}));
    ASSERT_TRUE(started.resolved) << started.payload;
    ASSERT_EQ(Streamer::channels.size(), 1u);
    std::thread worker([channel = Streamer::channels[0]] {
        channel.send({{"event", "Started"}, {"data", {{"contentLength", nullptr}}}});
        for (int i = 1; i <= 100; ++i) channel.send({{"event", "Progress"}, {"data", {{"chunkLength", i}}}});
    });
    worker.join();
    backend_->run_posted();
    // 101 sends made before the posted tasks run still give a single pull request.
    EXPECT_EQ(pulls(5), 1u);

    auto [resolved, messages] = fetch(5);
    ASSERT_TRUE(resolved);
    ASSERT_EQ(messages.size(), 101u);
    EXPECT_EQ(messages[0]["event"], "Started");
    for (int i = 1; i <= 100; ++i) EXPECT_EQ(messages[i]["data"]["chunkLength"], i);

    Streamer::channels[0].send({{"event", "Finished"}});
    backend_->run_posted();
    EXPECT_EQ(pulls(5), 1u);
    EXPECT_EQ(fetch(5).payload, nlohmann::json::array({{{"event", "Finished"}}}));
    // A fetch hands over what is queued and empties the queue, so the next fetch gets an empty
    // array.
    EXPECT_EQ(fetch(5).payload, nlohmann::json::array());
}

TEST_F(ChannelTest, AChannelEndsWithItsDocument) {
    auto started = answer_of(*send({"plugin:shell|spawn", {{"onEvent", 5}}}));
    ASSERT_TRUE(started.resolved) << started.payload;
    Streamer::channels[0].send(1);
    // After the webview commits a new document, the channel belongs to the old one: what it sends
    // is not pushed, and the new page cannot fetch it.
    auto next = commit(webview_);
    Streamer::channels[0].send(2);
    backend_->run_posted();
    EXPECT_EQ(pulls(5), 0u) << "nothing is pushed to the new document";
    auto [resolved, error] = fetch(5, next);
    EXPECT_FALSE(resolved);
    EXPECT_EQ(error, "invalid argument `channel` of command `plugin:__channel__|fetch`: this page has no channel 5");
}

TEST_F(ChannelTest, AChannelArgumentIsACallbackId) {
    // A string with a channel prefix, a negative number and 2^32, one past the largest 32-bit
    // unsigned value, are all refused.
    for (nlohmann::json bad : {nlohmann::json("__CHANNEL__:5"), nlohmann::json(-5), nlohmann::json(4294967296)}) {
        auto [resolved, error] = answer_of(*send({"plugin:shell|spawn", {{"onEvent", bad}}}));
        EXPECT_FALSE(resolved);
        EXPECT_TRUE(error.get<std::string>().starts_with("invalid argument `onEvent` of command `plugin:shell|spawn`: "))
            << error;
    }
}

}  // namespace
