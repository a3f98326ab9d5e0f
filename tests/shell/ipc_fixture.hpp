/*
 * Provides the fixture the IPC tests share. QueueBackend takes the platform's place: it keeps
 * posted tasks in a queue until the test calls run_posted, and records every push to a page.
 * IpcTest builds an App from a manifest with a fixed name, identifier, version and the grants of
 * test_grants, then adds web view main and commits a document of the app's origin to get page_.
 * send plays the page: it builds the sender and message, dispatches, and runs what was posted, so
 * most tests can check the RecordingReply right after, with answer_of parsing its single answer.
 */
#pragma once
// An app on a loop without a display, with a page whose messages go through the bridge's core.

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "dispatch.hpp"
#include "runtime.hpp"
#include "trellis/app.hpp"
#include "trellis/backend.hpp"

namespace ipc_test {

// Posted tasks wait until the test runs them; pushes are recorded.
class QueueBackend final : public trellis::Backend {
public:
    // The host pointer lets tests add and remove web views and commit documents as the platform
    // would.
    trellis::Result<void> init(trellis::BackendHost& door) override {
        host = &door;
        return {};
    }
    trellis::Result<void> create_window(const trellis::WindowConfig&) override { return {}; }
    // No real loop runs; tests drive posted work through run_posted instead.
    int run(std::function<void()>) override { return 0; }
    void quit(int) override {}
    // Locked because posts can come from worker threads, as the threaded tests' emits and
    // responders do.
    void post(std::function<void()> task) override {
        std::lock_guard hold(mutex_);
        tasks_.push_back(std::move(task));
    }
    void push(const trellis::PageRef& page, trellis::PagePush push) override {
        pushes.push_back({page, std::move(push)});
    }

    // Runs the tasks posted so far, and those they post.
    void run_posted() {
        while (auto task = next()) (*task)();
    }

    struct Push {
        trellis::PageRef page;
        trellis::PagePush push;
    };
    std::vector<Push> pushes;
    trellis::BackendHost* host = nullptr;

private:
    // Takes one task under the lock but runs it outside, so a task that posts more does not
    // deadlock on the non-recursive mutex, and its new tasks run in the same pass.
    std::optional<std::function<void()>> next() {
        std::lock_guard hold(mutex_);
        if (tasks_.empty()) return std::nullopt;
        auto task = std::move(tasks_.front());
        tasks_.pop_front();
        return task;
    }
    std::mutex mutex_;
    std::deque<std::function<void()>> tasks_;
};

class RecordingReply final : public trellis::PageReply {
public:
    // Each settle is appended in order, so a reply settled twice shows two answers.
    void resolve(const std::string& json) override { answers.push_back({true, json}); }
    void reject(const std::string& json) override { answers.push_back({false, json}); }
    struct Settled {
        bool resolved;
        std::string json;
        // Defaulted equality lets tests compare whole answer vectors.
        friend bool operator==(const Settled&, const Settled&) = default;
    };
    std::vector<Settled> answers;
};

// Builds a grant for windows matching the label pattern, with an optional id into the table's
// command scopes.
inline trellis::acl::CommandGrant local_grant(std::string window = "main",
                                              std::optional<std::uint64_t> scope = std::nullopt) {
    trellis::acl::CommandGrant grant;
    // The default label main has no wildcard, so it matches only a window named exactly main.
    grant.windows.push_back(*trellis::acl::GlobPattern::compile(window));
    grant.scope_id = scope;
    return grant;
}

// The grants these tests rely on: a few keys of window main, from local pages.
inline trellis::acl::GrantTable test_grants() {
    trellis::acl::GrantTable table;
    for (const char* key : {"plugin:app|version", "plugin:app|name", "plugin:app|identifier",
                            "plugin:app|trellis_version", "plugin:resources|close", "plugin:window|set_focus",
                            "plugin:opener|open_url", "plugin:shell|kill"})
        table.allowed[key] = {local_grant()};
    // The event commands get two grant entries each; the others get one.
    for (const char* key : {"plugin:event|emit", "plugin:event|emit_to", "plugin:event|listen", "plugin:event|unlisten"})
        table.allowed[key] = {local_grant(), local_grant()};
    // Scope id 1 ties spawn to the command scope filled in on the next line.
    table.allowed["plugin:shell|spawn"] = {local_grant("main", 1)};
    table.command_scopes[1].allow.push_back({{"name", "binaries/mondrevix-agent"}});
    // Global scopes are keyed by plug-in name; open_url receives this one.
    table.global_scopes["opener"].allow.push_back({{"url", "https://*"}});
    return table;
}

class IpcTest : public testing::Test {
protected:
    IpcTest() : IpcTest(trellis::Builder()) {}
    explicit IpcTest(trellis::Builder builder);

    // A call comes from window main on a local page unless overridden; local false makes send use
    // a URL outside the app's origin.
    struct Call {
        std::string command;
        nlohmann::json args = nlohmann::json::object();
        std::string window = "main";
        bool local = true;
    };
    // Sends the call as the page would and runs what it posted; returns the reply it got.
    std::shared_ptr<RecordingReply> send(const Call& call);
    std::shared_ptr<RecordingReply> send(const Call& call, const trellis::PageRef& from);

    // The value of the single answer, and whether it resolved the call.
    struct Answer {
        bool resolved;
        nlohmann::json payload;
    };
    static Answer answer_of(const RecordingReply& reply);

    trellis::App& app() { return *app_; }
    trellis::detail::Runtime& runtime() { return trellis::detail::runtime_of(*app_); }
    // The web view shows a new document (of the app's own origin); returns it.
    trellis::PageRef commit(std::uint64_t webview) {
        // The URL is of the app's own origin; page_of then returns the page for this newest
        // document, so a second commit on the same web view gives a new page.
        backend_->host->document_committed(webview, "trellis://localhost/index.html");
        return runtime().page_of(webview);
    }

    // Non-owning: the App owns the backend once build takes it.
    QueueBackend* backend_ = nullptr;
    std::unique_ptr<trellis::App> app_;
    std::uint64_t webview_ = 0;
    trellis::PageRef page_;

};


// These manifest values are what the app commands answer in the dispatch tests.
inline IpcTest::IpcTest(trellis::Builder builder) {
    trellis::AppManifest manifest;
    manifest.config.identifier = "dev.mondrevix.desktop";
    manifest.package.name = "Mondrevix";
    manifest.package.version = *trellis::parse_semver("0.16.8");
    manifest.acl.grants = test_grants();
    auto backend = std::make_unique<QueueBackend>();
    backend_ = backend.get();
    auto built = builder.build(std::move(manifest), std::move(backend));
    // A failed build throws, so the test fails at construction rather than running with no app.
    if (!built) throw std::runtime_error(built.error().message);
    app_ = std::move(built.value());
    // Window and web view both get the label main, the label the grants allow.
    webview_ = backend_->host->webview_added("main", "main");
    page_ = commit(webview_);
}

inline std::shared_ptr<RecordingReply> IpcTest::send(const Call& call) { return send(call, page_); }

inline std::shared_ptr<RecordingReply> IpcTest::send(const Call& call, const trellis::PageRef& from) {
    auto reply = std::make_shared<RecordingReply>();
    // A non-local call comes from a loopback HTTP URL, outside the app's origin.
    const std::string url = call.local ? "trellis://localhost/index.html" : "http://127.0.0.1:9/";
    // The same label serves as window and web view.
    trellis::ipc::Sender sender{.page = from, .window = call.window, .webview = call.window, .local = call.local, .url = url};
    trellis::ipc::Message message{.command = call.command, .body = call.args};
    trellis::ipc::dispatch(*app_, sender, std::move(message), reply);
    // Running the posted tasks here lets answers given through the main loop land before the reply
    // is returned.
    backend_->run_posted();
    return reply;
}

inline IpcTest::Answer IpcTest::answer_of(const RecordingReply& reply) {
    EXPECT_EQ(reply.answers.size(), 1u);
    // With no answer or several, a failure is already recorded, and the call reads as rejected
    // with null.
    if (reply.answers.size() != 1) return {false, nullptr};
    const auto& answer = reply.answers.front();
    return {answer.resolved, nlohmann::json::parse(answer.json)};
}

}  // namespace ipc_test
