#include "trellis/plugins/log/outputs.hpp"

#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <ctime>

namespace trellis::plugins::log {
namespace {

bool is_pipe_or_socket(int fd) {
    struct stat status {};
    return ::fstat(fd, &status) == 0 && (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode));
}

// A stream without a reader loses the line; the error is returned.
int write_out(int fd, std::string_view bytes) {
    std::size_t written = 0;
    return write_all(fd, bytes, written);
}

// A write to a pipe without a reader raises SIGPIPE, which would end the process. The signal is
// blocked for this thread during the write, and one raised by it is taken back before unblocking.
void write_without_pipe_signal(int fd, std::string_view bytes) {
    sigset_t pipe_signal, previous;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, &previous);
    if (write_out(fd, bytes) == EPIPE && sigismember(&previous, SIGPIPE) == 0) {
        const timespec no_wait{};
        while (sigtimedwait(&pipe_signal, nullptr, &no_wait) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

// Standard error may be a pipe without a reader too; failures are rare, so always guard.
void report(const Error& error, std::string_view line) {
    std::string message = "failed to write a record to the log file: " + error.message + "; the record: ";
    message += line;
    write_without_pipe_signal(STDERR_FILENO, message);
}

}  // namespace

StreamOutput::StreamOutput(int fd) : fd_(fd), may_break_pipe_(is_pipe_or_socket(fd)) {}

void StreamOutput::write(std::string_view line) {
    std::lock_guard hold(mutex_);
    if (may_break_pipe_)
        write_without_pipe_signal(fd_, line);
    else
        (void)write_out(fd_, line);
}

FileOutput::FileOutput(LogFile file) : state_(State{std::move(file), {}, 0}) {}

void FileOutput::write(std::string_view line) {
    auto state = state_.lock();
    Result<void> written = write_unwritten(*state);
    if (written) written = state->file.append(line);
    if (written) return;
    report(written.error(), line);
    keep(*state, line);
}

void FileOutput::flush() {
    auto state = state_.lock();
    // A failure was reported with each line already.
    (void)write_unwritten(*state);
}

Result<void> FileOutput::write_unwritten(State& state) {
    while (!state.unwritten.empty()) {
        if (auto written = state.file.append(state.unwritten.front()); !written) return written;
        state.unwritten_bytes -= state.unwritten.front().size();
        state.unwritten.pop_front();
    }
    return {};
}

void FileOutput::keep(State& state, std::string_view line) {
    if (line.size() > max_log_file_size) return;
    state.unwritten.emplace_back(line);
    state.unwritten_bytes += line.size();
    while (state.unwritten_bytes > max_log_file_size) {
        state.unwritten_bytes -= state.unwritten.front().size();
        state.unwritten.pop_front();
    }
}

}  // namespace trellis::plugins::log
