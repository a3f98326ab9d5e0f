/*
 * Spawns real processes through /bin/sh with the Command builder and reads their events from the
 * EventReceiver until recv returns nothing. The tests check how output is split into lines, how
 * the end is reported and that the process is reaped. Further cases cover environment and
 * arguments, closing standard input when the child handle is dropped, kill, a dropped receiver,
 * programs that fail to start, the sidecar path and the JSON the page receives for each event.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <variant>
#include <vector>

#include "log_support.hpp"
#include "trellis/plugins/shell/child.hpp"
#include "trellis/plugins/shell/page_children.hpp"

namespace {

using namespace trellis::plugins::shell;

// Every event of a child as text: "out:<line>", "err:<line>", "end:<code>/<signal>", in order,
// except that the end goes last: it may be reported before the last lines have been read.
std::vector<std::string> all_events(EventReceiver& events) {
    std::vector<std::string> seen;
    while (auto event = events.recv()) {
        if (auto* out = std::get_if<command_event::Stdout>(&*event)) seen.push_back("out:" + out->line);
        if (auto* err = std::get_if<command_event::Stderr>(&*event)) seen.push_back("err:" + err->line);
        if (auto* error = std::get_if<command_event::Error>(&*event)) seen.push_back("error:" + error->message);
        if (auto* end = std::get_if<command_event::Terminated>(&*event))
            seen.push_back("end:" + (end->code ? std::to_string(*end->code) : "-") + "/" +
                           (end->signal ? std::to_string(*end->signal) : "-"));
    }
    // stable_partition moves the end events last while keeping the lines in their own order.
    std::stable_partition(seen.begin(), seen.end(), [](const std::string& e) { return !e.starts_with("end:"); });
    return seen;
}

Spawned shell_script(const std::string& script) {
    auto spawned = Command("/bin/sh").arg("-c").arg(script).spawn();
    // A failed spawn throws, so the test stops with the spawn's message.
    if (!spawned) throw std::runtime_error(spawned.error().message);
    return std::move(spawned.value());
}

// Reaped: no process of that id is left, not even a zombie.
bool reaped(pid_t pid) {
    siginfo_t info{};
    // WNOWAIT keeps this check from reaping the process itself; waitid fails with ECHILD only when
    // no child of that id remains.
    return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 && errno == ECHILD;
}

TEST(ChildProcess, DeliversLinesOfEachStreamAndTheEnd) {
    // A last line without a line feed is still delivered; only \n splits lines, so \r stays on the
    // line and spaces are kept; a byte that is not UTF-8 passes through as is; a kill by signal 9
    // gives a signal and no exit code.
    struct Case {
        const char* script;
        std::vector<std::string> out, err;
        const char* end;
    } cases[] = {
        {"printf 'a\\nb\\n'", {"out:a", "out:b"}, {}, "end:0/-"},
        {"printf 'no line feed'", {"out:no line feed"}, {}, "end:0/-"},
        {"printf '\\n\\r\\n x \\n'", {"out:", "out:\r", "out: x "}, {}, "end:0/-"},
        {"printf 'bad \\377\\n' >&2; exit 3", {}, {"err:bad \xff"}, "end:3/-"},
        {"printf 'o\\n'; printf 'e' >&2; kill -9 $$", {"out:o"}, {"err:e"}, "end:-/9"},
    };
    for (const auto& c : cases) {
        auto spawned = shell_script(c.script);
        pid_t pid = spawned.child.pid();
        auto events = all_events(spawned.events);
        std::vector<std::string> out, err, ends;
        // Anything that is neither stdout nor stderr, an error event too, lands in ends and so
        // fails the single-end check.
        for (const auto& e : events) (e.starts_with("out:") ? out : e.starts_with("err:") ? err : ends).push_back(e);
        EXPECT_EQ(out, c.out) << c.script;
        EXPECT_EQ(err, c.err) << c.script;
        EXPECT_EQ(ends, std::vector<std::string>{c.end}) << c.script;
        EXPECT_TRUE(reaped(pid)) << c.script;
        EXPECT_FALSE(spawned.child.kill()) << "a reaped process is not signalled";
    }
}

TEST(ChildProcess, ManyLinesArriveInOrderOneAtATime) {
    auto spawned = shell_script("i=0; while [ $i -lt 20000 ]; do echo \"line $i\"; i=$((i+1)); done");
    auto events = all_events(spawned.events);
    // 20000 lines plus the end event.
    ASSERT_EQ(events.size(), 20001u);
    for (int i = 0; i < 20000; ++i) ASSERT_EQ(events[static_cast<std::size_t>(i)], "out:line " + std::to_string(i));
    EXPECT_EQ(events.back(), "end:0/-");
}

TEST(ChildProcess, EnvironmentReplacesInheritedVariablesAndArgumentsPassAsGiven) {
    setenv("CHILD_TEST_INHERITED", "old", 1);
    setenv("CHILD_TEST_KEPT", "kept", 1);
    // sh -c takes the argument after the script as $0 and the next as $1, so the empty argument
    // must arrive as an empty $1; env overrides the inherited value while other inherited
    // variables remain.
    auto spawned = Command("/bin/sh")
                       .arg("-c")
                       .arg("printf '%s|%s|%s|%s\\n' \"$CHILD_TEST_INHERITED\" \"$CHILD_TEST_KEPT\" \"$0\" \"$1\"")
                       .arg("first arg")
                       .arg("")
                       .env("CHILD_TEST_INHERITED", "new")
                       .spawn();
    ASSERT_TRUE(spawned) << spawned.error().message;
    EXPECT_EQ(all_events(spawned->events), (std::vector<std::string>{"out:new|kept|first arg|", "end:0/-"}));
}

TEST(ChildProcess, DroppingTheHandleClosesStandardInput) {
    auto spawned = shell_script("cat; echo stdin ended");
    { CommandChild dropped = std::move(spawned.child); }
    EXPECT_EQ(all_events(spawned.events), (std::vector<std::string>{"out:stdin ended", "end:0/-"}));
}

TEST(ChildProcess, KillEndsItAtOnceAndTheWaiterReapsIt) {
    auto spawned = shell_script("echo started; exec sleep 600");
    // Waiting for the first line makes sure sleep is running before the kill; exec puts sleep in
    // place of the shell, so the signal reaches sleep itself.
    auto first = spawned.events.recv();
    ASSERT_TRUE(first && std::holds_alternative<command_event::Stdout>(*first));
    ASSERT_TRUE(spawned.child.kill());
    EXPECT_EQ(all_events(spawned.events), std::vector<std::string>{"end:-/9"});
    EXPECT_TRUE(reaped(spawned.child.pid()));
}

TEST(ChildProcess, ADroppedReceiverLetsTheChildFinish) {
    auto spawned = shell_script("i=0; while [ $i -lt 2000 ]; do echo $i; i=$((i+1)); done; exec sleep 600");
    pid_t pid = spawned.child.pid();
    { EventReceiver dropped = std::move(spawned.events); }
    // The child writes everything although nobody takes its lines, and is still there to kill.
    ASSERT_TRUE(spawned.child.kill());
    int status = 0;
    // Either this waitpid reaps the child, or the child was already reaped and waitpid fails with
    // ECHILD.
    EXPECT_TRUE(waitpid(pid, &status, 0) == pid || errno == ECHILD);
}

TEST(ChildProcess, AProgramThatCannotStartIsAnError) {
    // A program given without a folder is looked up along PATH; a folder given as the program
    // cannot run, which yields Permission denied.
    struct Case {
        const char* program;
        const char* message;
    } cases[] = {
        {"/nonexistent/mondrevix-agent", "failed to start /nonexistent/mondrevix-agent: No such file or directory"},
        {"no-such-program-anywhere", "failed to start no-such-program-anywhere: No such file or directory"},
        {"/tmp", "failed to start /tmp: Permission denied"},
    };
    // A name is looked up along PATH, and a folder there that the user may not search turns "No
    // such file" into "Permission denied": look it up along folders every user may search.
    log_support::EnvOverride path("PATH", "/usr/bin:/bin");
    for (const auto& c : cases) {
        auto spawned = Command(c.program).spawn();
        ASSERT_FALSE(spawned) << c.program;
        EXPECT_EQ(spawned.error().message, c.message);
    }
}

TEST(ChildProcess, ASidecarLiesBesideTheRunningExecutable) {
    auto command = Command::sidecar("mondrevix-agent");
    ASSERT_TRUE(command);
    char self[4096] = {};
    // readlink does not end its text with a NUL; the zeroed buffer and the size one short of it
    // supply one.
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    std::string folder(self);
    // Cutting at the last slash leaves the folder of the running test binary.
    folder.resize(folder.rfind('/'));
    EXPECT_EQ(command->program(), folder + "/mondrevix-agent");
}

TEST(ChildProcess, EventsAsThePageReceivesThem) {
    using trellis::plugins::shell::event_json;
    using nlohmann::json;
    // The invalid byte 0xff on stderr becomes the UTF-8 replacement character in the JSON, and an
    // absent code or signal becomes null.
    struct Case {
        CommandEvent event;
        json expected;
    } cases[] = {
        {command_event::Stdout{"PORT=8080"}, {{"event", "Stdout"}, {"payload", "PORT=8080"}}},
        {command_event::Stderr{"bad \xff"}, {{"event", "Stderr"}, {"payload", "bad \xef\xbf\xbd"}}},
        {command_event::Error{"failed"}, {{"event", "Error"}, {"payload", "failed"}}},
        {command_event::Terminated{3, std::nullopt},
         {{"event", "Terminated"}, {"payload", {{"code", 3}, {"signal", nullptr}}}}},
        {command_event::Terminated{std::nullopt, 9},
         {{"event", "Terminated"}, {"payload", {{"code", nullptr}, {"signal", 9}}}}},
    };
    for (const auto& c : cases) EXPECT_EQ(event_json(c.event), c.expected);
}


}  // namespace
