/*
 * Drives the host's invoke handler through the IPC test fixture with a vault on a scripted
 * backend, and checks what the secret commands answer and what the vault stores. Each test sends
 * commands and runs posted tasks until an answer arrives, then compares the resolved flag and the
 * payload. The script records loads and stored texts, so a test can show whether the backend was
 * touched. The ordering test holds a store on a gate to show that other commands still answer
 * while the vault's commands wait.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "ipc_fixture.hpp"
#include "lib/host.hpp"
#include "scripted_vault_backend.hpp"

namespace {

using vault_test::ScriptedBackend;

// The host's handler behind the bridge's core, with a vault on a scripted backend.
class SecretCommandsTest : public ipc_test::IpcTest {
protected:
    // Only the vault is managed and only the host's invoke handler is installed, so every answer
    // comes from that handler backed by this script.
    static trellis::Builder builder(ScriptedBackend::Script& script) {
        trellis::Builder built;
        built.manage<app_lib::vault::Vault>(std::make_unique<ScriptedBackend>(script))
            .invoke_handler(app_lib::handle_invoke);
        return built;
    }
    // The script is made before the fixture base is built, because the base needs the backend and
    // the backend keeps a reference to the script; the script stays on the heap under this test so
    // that reference outlives the base's construction.
    SecretCommandsTest() : SecretCommandsTest(std::make_unique<ScriptedBackend::Script>()) {}
    explicit SecretCommandsTest(std::unique_ptr<ScriptedBackend::Script> script)
        : IpcTest(builder(*script)), script_(std::move(script)) {}

    ScriptedBackend::Script& script() { return *script_; }
    // Sends one command, waits up to ten seconds for its answer, then reads it.
    Answer call(const std::string& command, nlohmann::json args) {
        auto reply = send({.command = command, .args = std::move(args)});
        wait_for_answer(*reply);
        return answer_of(*reply);
    }
    // The vault's commands answer from the vault's own queue, through the loop.
    void wait_for_answer(const ipc_test::RecordingReply& reply) {
        // Runs posted tasks about once a millisecond until the reply has an answer or ten seconds
        // pass; on timeout it returns with the reply still unanswered.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (reply.answers.empty() && std::chrono::steady_clock::now() < deadline) {
            backend_->run_posted();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

private:
    std::unique_ptr<ScriptedBackend::Script> script_;
};

TEST_F(SecretCommandsTest, GetSetAndDeleteAnswerNullOrTheValue) {
    using json = nlohmann::json;
    struct Step {
        std::string command;
        json args;
        json answer;
    };
    // The steps run in order on one vault. A get before any set is null, a set answers null and
    // ignores the extra argument, and names are case-sensitive. An identical second set and a
    // delete of an absent name store nothing, and deleting k stores the empty object.
    const Step steps[] = {
        {"secret_get", {{"name", "k"}}, nullptr},
        {"secret_set", {{"name", "k"}, {"value", "v \"\xc3\xa9\""}, {"extra", 1}}, nullptr},
        {"secret_get", {{"name", "k"}}, "v \"\xc3\xa9\""},
        {"secret_get", {{"name", "K"}}, nullptr},
        {"secret_set", {{"name", "k"}, {"value", "v \"\xc3\xa9\""}}, nullptr},
        {"secret_delete", {{"name", "absent"}}, nullptr},
        {"secret_delete", {{"name", "k"}}, nullptr},
        {"secret_get", {{"name", "k"}}, nullptr},
    };
    for (const auto& step : steps) {
        auto answer = call(step.command, step.args);
        EXPECT_TRUE(answer.resolved) << step.command << " " << step.args;
        EXPECT_EQ(answer.payload, step.answer) << step.command << " " << step.args;
    }
    // Eight steps give only two stores; in the stored text the value's quote marks are escaped
    // while the accented bytes are kept unchanged.
    EXPECT_EQ(script().stored, (std::vector<std::string>{"{\"k\":\"v \\\"\xc3\xa9\\\"\"}", "{}"}));
}

TEST_F(SecretCommandsTest, AnArgumentThatCannotBeTakenRejectsBeforeTheVaultIsCalled) {
    struct Case {
        std::string command;
        nlohmann::json args;
        std::string error;
    };
    // Each case fails while its arguments are read: a missing name, a wrong JSON type, or
    // arguments that are not an object. The null name paired with a number value shows that the
    // name is checked before the value.
    const Case cases[] = {
        {"secret_set", nlohmann::json::object(), "invalid argument `name` of command `secret_set`: missing"},
        {"secret_set", {{"name", "k"}, {"value", 1}}, "invalid argument `value` of command `secret_set`: expected a text, got number"},
        {"secret_set", {{"name", nullptr}, {"value", 1}}, "invalid argument `name` of command `secret_set`: expected a text, got null"},
        {"secret_get", {{"name", {"k"}}}, "invalid argument `name` of command `secret_get`: expected a text, got array"},
        {"secret_delete", {{"name", true}}, "invalid argument `name` of command `secret_delete`: expected a text, got boolean"},
        {"secret_get", "k", "invalid argument `name` of command `secret_get`: the arguments are string, not an object"},
    };
    for (const auto& c : cases) {
        auto answer = call(c.command, c.args);
        EXPECT_FALSE(answer.resolved) << c.command << " " << c.args;
        EXPECT_EQ(answer.payload, c.error);
    }
    // No load took place, so argument errors are answered before the vault is touched.
    EXPECT_EQ(script().loads, 0);
}

TEST_F(SecretCommandsTest, VaultErrorsAreTheRejectionAndAGetIsNull) {
    // A failed load makes set and delete reject with the wrapped message, while get still resolves
    // to null.
    script().load = trellis::make_error("Couldn't access platform secure storage: Windows ERROR_NO_SUCH_LOGON_SESSION");
    const std::string error =
        "Mondrevix could not open its keychain item, so nothing can be saved (Couldn't access platform secure storage: "
        "Windows ERROR_NO_SUCH_LOGON_SESSION). Restart Mondrevix and choose Always Allow.";
    EXPECT_EQ(call("secret_set", {{"name", "k"}, {"value", "v"}}).payload, error);
    EXPECT_EQ(call("secret_delete", {{"name", "k"}}).payload, error);
    auto got = call("secret_get", {{"name", "k"}});
    EXPECT_TRUE(got.resolved);
    EXPECT_EQ(got.payload, nullptr);
}

TEST_F(SecretCommandsTest, NearMissNamesAreNotFoundAndOtherOriginsAreRefused) {
    // Command names match exactly: a case change, trailing white space or a missing underscore
    // each give not found, and the vault never loads.
    for (std::string command : {"Secret_get", "secret_get ", "secretget", "SECRET_SET", "secret_delete\n", "secret_"}) {
        auto answer = call(command, {{"name", "k"}, {"value", "v"}});
        EXPECT_FALSE(answer.resolved);
        EXPECT_EQ(answer.payload, "Command " + command + " not found");
    }
    for (std::string command : {"secret_get", "secret_set", "secret_delete"}) {
        // With local set to false the access check refuses all three commands; the answer is read
        // without waiting, so the refusal must be given before the command reaches the vault's
        // queue.
        auto answer = answer_of(*send({.command = command, .args = {{"name", "k"}, {"value", "v"}}, .local = false}));
        EXPECT_FALSE(answer.resolved);
        EXPECT_EQ(answer.payload, "Command " + command + " not allowed by ACL");
    }
    EXPECT_EQ(script().loads, 0);
}

TEST_F(SecretCommandsTest, AStoreThatWaitsHoldsUpOnlyTheVaultsCommandsWhichKeepTheirOrder) {
    std::promise<void> release;
    // The gate blocks the first store, so secret_set stays unanswered until the promise is set.
    script().store_gate = release.get_future().share();
    auto set = send({.command = "secret_set", .args = {{"name", "k"}, {"value", "v"}}});
    auto version = send({.command = "plugin:app|version"});
    auto unreadable = send({.command = "secret_get", .args = {{"name", 1}}});
    auto get = send({.command = "secret_get", .args = {{"name", "k"}}});
    // The main thread answers other commands while the store waits; the vault's wait behind it.
    EXPECT_EQ(answer_of(*version).payload, "0.16.8");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    backend_->run_posted();
    EXPECT_TRUE(set->answers.empty());
    EXPECT_TRUE(unreadable->answers.empty());
    EXPECT_TRUE(get->answers.empty());

    release.set_value();
    // Waiting only for the last get is enough, since the queue answers in order; the get then sees
    // the value just stored.
    wait_for_answer(*get);
    EXPECT_EQ(answer_of(*set).payload, nullptr);
    EXPECT_EQ(answer_of(*unreadable).payload,
              "invalid argument `name` of command `secret_get`: expected a text, got number");
    EXPECT_EQ(answer_of(*get).payload, "v");
}

}  // namespace
