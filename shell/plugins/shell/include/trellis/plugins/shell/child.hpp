#pragma once
// Child processes with piped standard streams. Output reaches the owner as events over a channel
// that holds one event at a time: a reader thread per output stream and a thread that waits for
// the process feed it, so the child is read only as fast as the owner takes its events. The
// waiting thread reaps the process; no zombie is left behind.

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "trellis/result.hpp"

namespace trellis::plugins::shell {

namespace command_event {
// One line as written, without its line feed; a last line without one is delivered too.
struct Stdout {
    std::string line;
};
struct Stderr {
    std::string line;
};
// Reading a stream or waiting for the process failed.
struct Error {
    std::string message;
};
struct Terminated {
    std::optional<int> code;    // when the process exited
    std::optional<int> signal;  // when a signal ended it
};
}  // namespace command_event

using CommandEvent = std::variant<command_event::Stdout, command_event::Stderr, command_event::Error,
                                  command_event::Terminated>;

namespace detail {
class EventSlot;
struct ChildProcess;
}  // namespace detail

// The receiving end of a child's events. Safe to move to another thread.
class EventReceiver {
public:
    explicit EventReceiver(std::shared_ptr<detail::EventSlot> slot);
    EventReceiver(EventReceiver&&) noexcept = default;
    EventReceiver& operator=(EventReceiver&& other) noexcept;
    // Dropping the receiver lets the readers discard what is still written.
    ~EventReceiver();

    // Waits for the next event; nothing once both streams have ended and the end of the
    // process has been reported.
    std::optional<CommandEvent> recv();

private:
    std::shared_ptr<detail::EventSlot> slot_;
};

// A started child. Dropping it closes the child's standard input; the process goes on.
class CommandChild {
public:
    CommandChild(std::shared_ptr<detail::ChildProcess> process, int stdin_fd);
    CommandChild(CommandChild&& other) noexcept;
    CommandChild& operator=(CommandChild&& other) noexcept;
    ~CommandChild();

    pid_t pid() const;
    // Ends the process at once (SIGKILL) without waiting for it. Safe from any thread; an error
    // once the process has ended and been reaped.
    Result<void> kill() const;

private:
    std::shared_ptr<detail::ChildProcess> process_;
    int stdin_fd_;
};

struct Spawned {
    EventReceiver events;
    CommandChild child;
};

// A program to start: its arguments, and variables set over the inherited environment.
class Command {
public:
    // A program found on the search path, or at the path given.
    explicit Command(std::string program);
    // A program that ships beside the running executable.
    static Result<Command> sidecar(std::string_view name);

    Command& arg(std::string value);
    Command& args(std::span<const std::string> values);
    // Replaces an inherited variable of the same name.
    Command& env(std::string name, std::string value);

    const std::string& program() const { return program_; }

    Result<Spawned> spawn() const;

private:
    std::string program_;
    std::vector<std::string> args_;
    std::vector<std::pair<std::string, std::string>> env_;
};

}  // namespace trellis::plugins::shell
