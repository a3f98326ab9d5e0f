/*
 * Starts a program with its three standard streams on pipes, and returns a receiver for its events
 * plus a handle to its stdin and process. Command collects the program, its arguments and
 * environment overrides. spawn makes three close-on-exec pipes and maps the child's ends onto
 * descriptors 0 to 2 through posix_spawn file actions. It then starts three detached threads that
 * share one EventSlot counted for three senders: a read_lines thread each for stdout and stderr,
 * and wait_for_end. The receiver sees the channel close only after all three have called
 * sender_done. CommandChild and wait_for_end share a ChildProcess, whose mutex orders a kill
 * against the reaping of the process.
 */
#include "trellis/plugins/shell/child.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>

#include "event_slot.hpp"
#include "trellis/executable.hpp"

// The inherited environment, which environment() copies into each child's variables.
extern char** environ;

namespace trellis::plugins::shell {

namespace detail {
// The waiting thread reaps the process under the lock, so a kill never reaches a process id
// that has since been given to another process.
struct ChildProcess {
    explicit ChildProcess(pid_t id) : pid(id) {}
    const pid_t pid;
    std::mutex mutex;
    // Set once, by wait_for_end right after waitpid, under `mutex`; kill reads it under the same
    // lock.
    bool reaped = false;
};
}  // namespace detail

namespace {

using detail::ChildProcess;
using detail::EventSlot;

// Owns one descriptor, with -1 meaning none, and closes it on destruction. Move assignment swaps,
// so the descriptor this held passes to `other` and closes when `other` is destroyed.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    // Gives up ownership without closing; spawn uses it to hand the stdin write end to
    // CommandChild, which closes it itself.
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_ = -1;
};

// `read` holds fds[0] and `write` holds fds[1], in the order pipe2 fills them.
struct Pipe {
    Fd read;
    Fd write;
};

// Both ends close on exec, so that no other child inherits them; the child gets its own copy
// from dup2.
Result<Pipe> make_pipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return Error{std::string("cannot make a pipe: ") + std::strerror(errno)};
    return Pipe{Fd(fds[0]), Fd(fds[1])};
}

enum class Stream { Stdout, Stderr };

// Splits the stream into lines. After the receiver has gone the rest is read and discarded, so
// the child never writes into a closed pipe.
void read_lines(const std::shared_ptr<EventSlot>& slot, Fd fd, Stream stream) {
    // Turns false once a send reports that the receiver has gone; after that, deliver drops lines
    // while the loop keeps draining the pipe.
    bool receiving = true;
    auto deliver = [&](std::string line) {
        if (!receiving) return;
        receiving = stream == Stream::Stdout ? slot->send(command_event::Stdout{std::move(line)})
                                             : slot->send(command_event::Stderr{std::move(line)});
    };
    std::string line;
    // A line longer than one read is built up across reads in `line`.
    std::array<char, 65536> buffer;
    for (;;) {
        ssize_t got = ::read(fd.get(), buffer.data(), buffer.size());
        // A read cut short by a signal is retried, not treated as a failure.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            if (receiving)
                slot->send(command_event::Error{std::string("failed to read the standard ") +
                                                (stream == Stream::Stdout ? "output" : "error") + ": " +
                                                std::strerror(errno)});
            break;
        }
        // Zero bytes means end of file: every write end of the pipe has closed. The parent's copy
        // is already closed by then, so this waits on the child and anything that inherited its
        // end.
        if (got == 0) break;
        std::string_view chunk(buffer.data(), static_cast<std::size_t>(got));
        // Example: with "x" carried in `line` and the chunk "ab\ncd", "xab" is delivered without
        // its line feed, and "cd" is kept for the next read. A "\r" before the line feed stays
        // part of the line.
        for (auto end = chunk.find('\n'); end != std::string_view::npos; end = chunk.find('\n')) {
            line.append(chunk.substr(0, end));
            deliver(std::move(line));
            line.clear();
            chunk.remove_prefix(end + 1);
        }
        line.append(chunk);
    }
    // A last line with no closing line feed is still delivered.
    if (!line.empty()) deliver(std::move(line));
    // Closes the read end before this thread's sender_done, which may be the one that closes the
    // channel.
    fd = Fd();
    slot->sender_done();
}

// WNOWAIT reads the exit status but leaves the process unreaped, so its pid stays reserved. The
// actual reap happens under the mutex, so kill either sees `reaped` or signals a process that
// still holds its pid.
void wait_for_end(const std::shared_ptr<EventSlot>& slot, const std::shared_ptr<ChildProcess>& process) {
    siginfo_t info{};
    int result;
    do result = ::waitid(P_PID, static_cast<id_t>(process->pid), &info, WEXITED | WNOWAIT);
    while (result != 0 && errno == EINTR);
    // On failure, no Terminated event is sent and `reaped` stays false.
    if (result != 0) {
        slot->send(command_event::Error{std::string("failed to wait for the process: ") + std::strerror(errno)});
        slot->sender_done();
        return;
    }
    {
        std::lock_guard hold(process->mutex);
        while (::waitpid(process->pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        process->reaped = true;
    }
    command_event::Terminated end;
    // CLD_EXITED means a normal exit, with si_status as the exit code. Otherwise si_status is a
    // signal number: after kill(), for example, `signal` is 9 and `code` stays empty.
    if (info.si_code == CLD_EXITED)
        end.code = info.si_status;
    else
        end.signal = info.si_status;
    slot->send(end);
    slot->sender_done();
}

// The inherited environment with the command's variables in place of those of the same name.
std::vector<std::string> environment(const std::vector<std::pair<std::string, std::string>>& overrides) {
    std::vector<std::string> entries;
    for (char** entry = environ; entry && *entry; ++entry) {
        std::string_view text(*entry);
        std::string_view name = text.substr(0, text.find('='));
        bool replaced = std::any_of(overrides.begin(), overrides.end(), [&](const auto& o) { return o.first == name; });
        if (!replaced) entries.emplace_back(text);
    }
    for (const auto& [name, value] : overrides) entries.push_back(name + "=" + value);
    return entries;
}

// Null-terminated pointers into `texts`, in the argv and envp shape; `texts` must outlive them and
// must not be resized.
std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> result;
    for (auto& text : texts) result.push_back(text.data());
    result.push_back(nullptr);
    return result;
}

// Spawn attributes: signals the host ignores or blocks are back to normal in the child.
class SpawnSettings {
public:
    SpawnSettings() {
        posix_spawn_file_actions_init(&actions_);
        posix_spawnattr_init(&attributes_);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&attributes_, &none);
        sigset_t defaults;
        sigemptyset(&defaults);
        for (int signal : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD}) sigaddset(&defaults, signal);
        posix_spawnattr_setsigdefault(&attributes_, &defaults);
        // Without these flags, posix_spawn ignores the mask and default-signal settings made
        // above.
        posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    ~SpawnSettings() {
        posix_spawn_file_actions_destroy(&actions_);
        posix_spawnattr_destroy(&attributes_);
    }
    SpawnSettings(const SpawnSettings&) = delete;
    SpawnSettings& operator=(const SpawnSettings&) = delete;

    // The dup2 runs in the child. The copy on `target` does not have the close-on-exec flag, so it
    // survives exec while the source descriptor closes.
    void connect(int fd, int target) { posix_spawn_file_actions_adddup2(&actions_, fd, target); }
    const posix_spawn_file_actions_t* actions() const { return &actions_; }
    const posix_spawnattr_t* attributes() const { return &attributes_; }

private:
    posix_spawn_file_actions_t actions_;
    posix_spawnattr_t attributes_;
};

}  // namespace

EventReceiver::EventReceiver(std::shared_ptr<detail::EventSlot> slot) : slot_(std::move(slot)) {}

// Marks the old slot's receiver gone before taking the other slot, so the old child's feeding
// threads stop waiting on it. The moved-from receiver is left empty.
EventReceiver& EventReceiver::operator=(EventReceiver&& other) noexcept {
    if (slot_) slot_->receiver_gone();
    slot_ = std::move(other.slot_);
    return *this;
}

// Once the receiver has gone, feeding threads drop their events but keep draining the pipes.
EventReceiver::~EventReceiver() {
    if (slot_) slot_->receiver_gone();
}

// A moved-from receiver has no slot and returns nothing.
std::optional<CommandEvent> EventReceiver::recv() { return slot_ ? slot_->receive() : std::nullopt; }

CommandChild::CommandChild(std::shared_ptr<detail::ChildProcess> process, int stdin_fd)
    : process_(std::move(process)), stdin_fd_(stdin_fd) {}

CommandChild::CommandChild(CommandChild&& other) noexcept
    : process_(std::move(other.process_)), stdin_fd_(std::exchange(other.stdin_fd_, -1)) {}

CommandChild& CommandChild::operator=(CommandChild&& other) noexcept {
    if (this != &other) {
        if (stdin_fd_ >= 0) ::close(stdin_fd_);
        process_ = std::move(other.process_);
        stdin_fd_ = std::exchange(other.stdin_fd_, -1);
    }
    return *this;
}

// Closing the stdin write end gives the child end of file on its standard input.
CommandChild::~CommandChild() {
    if (stdin_fd_ >= 0) ::close(stdin_fd_);
}

// -1 for a moved-from handle.
pid_t CommandChild::pid() const { return process_ ? process_->pid : -1; }

// Under the lock, an unreaped pid still names this child, whether it is running or a zombie; once
// `reaped` is set, the pid may belong to another process, so the kill is refused.
Result<void> CommandChild::kill() const {
    if (!process_) return Error{"no process"};
    std::lock_guard hold(process_->mutex);
    if (process_->reaped) return Error{"the process " + std::to_string(process_->pid) + " has already ended"};
    if (::kill(process_->pid, SIGKILL) != 0) return Error{std::string("kill failed: ") + std::strerror(errno)};
    return {};
}

Command::Command(std::string program) : program_(std::move(program)) {}

// Example: for the executable /opt/app/bin/app and the name "helper", the program is
// /opt/app/bin/helper.
Result<Command> Command::sidecar(std::string_view name) {
    auto executable = executable_path();
    if (!executable) return executable.error();
    return Command((executable->parent_path() / name).string());
}

Command& Command::arg(std::string value) {
    args_.push_back(std::move(value));
    return *this;
}

Command& Command::args(std::span<const std::string> values) {
    args_.insert(args_.end(), values.begin(), values.end());
    return *this;
}

// Setting a name again replaces its value in place, so env("A","1").env("A","2") leaves a single
// A=2.
Command& Command::env(std::string name, std::string value) {
    auto same = std::find_if(env_.begin(), env_.end(), [&](const auto& entry) { return entry.first == name; });
    if (same != env_.end())
        same->second = std::move(value);
    else
        env_.emplace_back(std::move(name), std::move(value));
    return *this;
}

Result<Spawned> Command::spawn() const {
    auto in = make_pipe();
    // An early return destroys the pipes made so far, which closes their ends.
    if (!in) return in.error();
    auto out = make_pipe();
    if (!out) return out.error();
    auto err = make_pipe();
    if (!err) return err.error();

    SpawnSettings settings;
    settings.connect(in->read.get(), STDIN_FILENO);
    settings.connect(out->write.get(), STDOUT_FILENO);
    settings.connect(err->write.get(), STDERR_FILENO);

    // argv[0] is the program text exactly as given.
    std::vector<std::string> argv_texts{program_};
    argv_texts.insert(argv_texts.end(), args_.begin(), args_.end());
    auto env_texts = environment(env_);
    auto argv = pointers(argv_texts);
    auto envp = pointers(env_texts);

    pid_t pid = -1;
    // A program containing '/' is used as a path; any other name goes to posix_spawnp, which
    // searches for it.
    bool has_path = program_.find('/') != std::string::npos;
    int error = has_path ? posix_spawn(&pid, program_.c_str(), settings.actions(), settings.attributes(),
                                       argv.data(), envp.data())
                         : posix_spawnp(&pid, program_.c_str(), settings.actions(), settings.attributes(),
                                        argv.data(), envp.data());
    // posix_spawn returns its error number rather than setting errno.
    if (error != 0) return Error{"failed to start " + program_ + ": " + std::strerror(error)};

    // Three senders: the two line readers and the waiter. The channel closes only after all three
    // finish.
    auto slot = std::make_shared<EventSlot>(3);
    auto process = std::make_shared<ChildProcess>(pid);
    // The threads hold the slot and the process through shared_ptr, so they outlive the returned
    // handles.
    std::thread(read_lines, slot, std::move(out->read), Stream::Stdout).detach();
    std::thread(read_lines, slot, std::move(err->read), Stream::Stderr).detach();
    std::thread(wait_for_end, slot, process).detach();
    // After release, the pipes still hold the parent's copies of the child's ends, and these close
    // as spawn returns. The readers can then see end of file once the child closes its own ends.
    return Spawned{EventReceiver(slot), CommandChild(process, in->write.release())};
}

}  // namespace trellis::plugins::shell
