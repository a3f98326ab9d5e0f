// The agent's figures, each against a baseline in the same run:
// 1. exec of the host (the web UI, in the test build that adds a reporting script) until its page
//    knows the agent's address, against exec of a bare GTK + WebKitGTK window until its page's
//    first script message; rounds alternate which goes first, median of the ratios (goal: at most
//    1.10);
// 2. the time from the host's exit request (SIGTERM) until its agent has ended, in those rounds;
// 3. 100,000 lines of agent output through the watcher into the log, against the same lines
//    written through the log facade directly, medians of rounds that alternate which goes first:
//    at low load (goal: at least 0.7) and with 8 busy threads beside it, which the bench starts and
//    stops itself (goal: at least 0.5).
// Needs a display (run under xvfb-run). Usage: bench_agent HOST BARE READY_SCRIPT [ROUNDS]; with 0
// rounds only the third figure.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../agent_messages.hpp"
#include "lib/sidecar.hpp"
#include "trellis/app.hpp"
#include "trellis/backend.hpp"
#include "trellis/log.hpp"
#include "trellis/plugins/log/line_logger.hpp"
#include "../median.hpp"
#include "../rounds.hpp"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
namespace log = trellis::log;

// print_lines writes exactly this many lines and rate divides this same count by the elapsed time,
// so the two must stay equal for the rate to be right.
constexpr int lines = 100000;
constexpr int output_rounds = 9;
constexpr int busy_threads = 8;

double milliseconds_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Returns the 1, 5 and 15 minute averages; if the file cannot be read, the three strings stay
// empty and the result is two spaces.
std::string load_average() {
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

[[noreturn]] void die(const std::string& message) {
    std::fprintf(stderr, "bench_agent: %s\n", message.c_str());
    std::exit(1);
}

// A socket on 127.0.0.1 whose first connection tells that the page is ready.
struct Notifier {
    int fd = -1;
    int port = 0;
    Notifier() {
        fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The zeroed address leaves sin_port at 0, so the system picks a free port, which
        // getsockname then reads back into port.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(fd, 16) != 0 ||
            getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            die("cannot listen on 127.0.0.1");
        port = ntohs(address.sin_port);
    }
    // Returns false on timeout or poll error. Only the arrival of a connection counts: it is
    // accepted and closed at once, and nothing is read from it.
    bool wait(int limit_ms) {
        pollfd watched{fd, POLLIN, 0};
        if (poll(&watched, 1, limit_ms) != 1) return false;
        close(accept4(fd, nullptr, nullptr, SOCK_CLOEXEC));
        return true;
    }
};

pid_t start(const char* program, const std::vector<std::string>& extra_env) {
    std::vector<std::string> texts;
    for (char** entry = environ; *entry; ++entry) texts.emplace_back(*entry);
    texts.insert(texts.end(), extra_env.begin(), extra_env.end());
    // The envp pointers point into texts, so texts must outlive the exec. They are built before
    // fork, so the child only opens, dups and execs.
    std::vector<char*> envp;
    for (auto& text : texts) envp.push_back(text.data());
    envp.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        execle(program, program, static_cast<char*>(nullptr), envp.data());
        // _exit skips the parent's atexit handlers and stdio buffers, which the forked copy
        // shares; 127 marks a failed exec.
        _exit(127);
    }
    return pid;
}

// The host's child named mondrevix-agent.
pid_t agent_of(pid_t host) {
    // Only direct children of the main thread are listed. "mondrevix-agent" is 15 characters,
    // exactly what comm holds, so the comparison sees the whole name.
    std::ifstream children("/proc/" + std::to_string(host) + "/task/" + std::to_string(host) + "/children");
    for (pid_t child; children >> child;) {
        std::ifstream comm("/proc/" + std::to_string(child) + "/comm");
        std::string name;
        std::getline(comm, name);
        if (name == "mondrevix-agent") return child;
    }
    return -1;
}

struct StartRound {
    double ready_ms = 0;
    // Stays -1 for the bare window, which has no agent to wait for.
    double agent_end_ms = -1;
};

StartRound run_start(const char* program, const std::vector<std::string>& env, Notifier& notifier, bool host) {
    StartRound round;
    // The clock starts before fork, so ready_ms includes the fork and exec.
    auto begin = Clock::now();
    pid_t pid = start(program, env);
    if (!notifier.wait(60000)) die(std::string(program) + " never told that its page was ready");
    round.ready_ms = milliseconds_since(begin);
    int agent_fd = -1;
    if (host) {
        // Looked up only after the page is ready: the page knows the agent's address by then, so
        // the agent has been started.
        pid_t agent = agent_of(pid);
        // The pidfd is opened before SIGTERM. An agent that ends quickly still makes it readable,
        // instead of ending before it can be watched.
        agent_fd = agent > 0 ? static_cast<int>(syscall(SYS_pidfd_open, agent, 0)) : -1;
        if (agent_fd < 0) die("the host has no agent");
    }
    auto exit_requested = Clock::now();
    kill(pid, SIGTERM);
    if (host) {
        pollfd watched{agent_fd, POLLIN, 0};
        if (poll(&watched, 1, 10000) != 1) die("the agent outlived its host's exit by 10 s");
        round.agent_end_ms = milliseconds_since(exit_requested);
        close(agent_fd);
    }
    // Reaps the host so the next round starts without it.
    waitpid(pid, nullptr, 0);
    return round;
}

// Lets builder.build make an app without a window: every call succeeds, and post drops the
// function it is given.
class NullBackend final : public trellis::Backend {
public:
    trellis::Result<void> init(trellis::BackendHost&) override { return {}; }
    trellis::Result<void> create_window(const trellis::WindowConfig&) override { return {}; }
    int run(std::function<void()>) override { return 0; }
    void quit(int) override {}
    void post(std::function<void()>) override {}
};

// For example, 100000 lines in 0.25 s give 400000 lines per second.
double rate(const std::function<void()>& body) {
    auto begin = Clock::now();
    body();
    return lines / std::chrono::duration<double>(Clock::now() - begin).count();
}

// Threads that keep the cores busy beside the bench, as the programs of a loaded machine do.
class BusyThreads {
public:
    // Each thread spins on the flag. Relaxed order is enough because the flag orders no other
    // data; it only has to be seen eventually.
    explicit BusyThreads(int count) {
        for (int i = 0; i < count; ++i)
            threads_.emplace_back([this] {
                while (!stop_.load(std::memory_order_relaxed)) {
                }
            });
    }
    // Joining here means the threads have ended before the object is gone, so they load only the
    // scope they are made in.
    ~BusyThreads() {
        stop_.store(true, std::memory_order_relaxed);
        for (auto& thread : threads_) thread.join();
    }
    BusyThreads(const BusyThreads&) = delete;
    BusyThreads& operator=(const BusyThreads&) = delete;

private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

void print_lines() {
    auto messages = agent_messages();
    std::string out;
    for (int i = 0; i < lines; ++i) {
        // Line i uses message i % 64 of the 64 shaped messages, and the direct path uses the same
        // cycle.
        out += messages[static_cast<std::size_t>(i) % messages.size()];
        out += '\n';
        // Buffers up to just over 60000 bytes before each write, so the watcher receives large
        // chunks, not one write per line.
        if (out.size() > 60000) {
            fwrite(out.data(), 1, out.size(), stdout);
            out.clear();
        }
    }
    fwrite(out.data(), 1, out.size(), stdout);
}

void bench_output(const char* self) {
    std::string pattern = (std::filesystem::temp_directory_path() / "agent-bench.XXXXXX").string();
    const std::filesystem::path dir = mkdtemp(pattern.data());
    const int null_output = open("/dev/null", O_WRONLY | O_CLOEXEC);
    auto file = trellis::plugins::log::LogFile::open(dir / "Mondrevix.log");
    if (null_output < 0 || !file) die("cannot set up the log");
    // The logger gets /dev/null as its descriptor and the log file, so both paths pay for the same
    // file writes.
    if (!log::install(std::make_unique<trellis::plugins::log::LineLogger>(null_output, std::move(file.value())),
                      log::LevelFilter::Info))
        die("cannot install the log");

    trellis::Builder builder;
    builder.manage<app_lib::SidecarState>();
    auto app = builder.build(trellis::AppManifest{}, std::make_unique<NullBackend>());
    if (!app) die(app.error().message);
    const auto messages = agent_messages();

    auto watch = [&] {
        // Runs this same binary as the agent; rate times the whole spawn and watch until
        // watch_sidecar_output returns.
        auto spawned = trellis::plugins::shell::Command(self).arg("--print-lines").spawn();
        if (!spawned) die(spawned.error().message);
        app_lib::watch_sidecar_output(std::move(spawned->events), *app.value(), std::string(64, 'a'));
    };
    auto log_directly = [&] {
        for (int i = 0; i < lines; ++i) log::info("sidecar", messages[static_cast<std::size_t>(i) % messages.size()]);
    };
    auto compare = [&](const std::string& title, double goal) {
        const std::string load_before = load_average();
        PairedFigures rates;
        // Each round yields one watched rate and one direct rate. The figure is the median of the
        // per-round ratios; the goal asks the watcher to reach at least goal times the direct
        // rate.
        for (int round = 0; round < output_rounds; ++round) {
            double watched = 0, direct = 0;
            run_alternating(round, [&] { watched = rate(watch); }, [&] { direct = rate(log_directly); });
            rates.add(watched, direct);
        }
        std::printf("agent output into the log%s, lines per second, medians of %d alternating rounds of %d:\n",
                    title.c_str(), output_rounds, lines);
        std::printf("  through the watcher  %12.0f\n", median(rates.first));
        std::printf("  log facade directly  %12.0f\n", median(rates.second));
        std::printf("  ratio median %.3f (goal: at least %.1f)\n", median(rates.ratios), goal);
        std::printf("  load average before %s, after %s\n", load_before.c_str(), load_average().c_str());
        std::fflush(stdout);
    };
    compare("", 0.7);
    {
        // Scoped so the busy threads run only during the second comparison and are joined before
        // the directory is removed.
        BusyThreads busy(busy_threads);
        compare(" with " + std::to_string(busy_threads) + " busy threads beside it", 0.5);
    }
    std::filesystem::remove_all(dir);
}

}  // namespace

int main(int argc, char** argv) {
    // Checked first, so the spawned child only prints and never needs the notifier or a display.
    if (argc == 2 && std::string(argv[1]) == "--print-lines") {
        print_lines();
        return 0;
    }
    if (argc < 4) die("usage: bench_agent HOST BARE READY_SCRIPT [ROUNDS]");
    // Defaults to 9. atoi turns text that is not a number into 0, which runs only the output
    // figure.
    const int rounds = argc > 4 ? std::atoi(argv[4]) : 9;
    Notifier notifier;
    // The host gets a full URL and the bare window only the port; both connect to the same
    // notifier, one connection per start.
    const std::string recorder = "http://127.0.0.1:" + std::to_string(notifier.port);
    const std::vector<std::string> host_env = {"MONDREVIX_TEST_ASSETS=app",
                                               std::string("MONDREVIX_TEST_SCRIPT=") + argv[3],
                                               "MONDREVIX_TEST_RECORDER=" + recorder};
    const std::vector<std::string> bare_env = {"BENCH_NOTIFY_PORT=" + std::to_string(notifier.port)};

    if (rounds == 0) {  // the output figure alone
        bench_output(argv[0]);
        return 0;
    }
    // One unmeasured start of each warms the file cache.
    run_start(argv[1], host_env, notifier, true);
    run_start(argv[2], bare_env, notifier, false);
    std::vector<double> host, bare, ratios, agent_end;
    for (int i = 0; i < rounds; ++i) {
        StartRound h, b;
        run_alternating(
            i, [&] { h = run_start(argv[1], host_env, notifier, true); },
            [&] { b = run_start(argv[2], bare_env, notifier, false); });
        host.push_back(h.ready_ms);
        bare.push_back(b.ready_ms);
        // For example, 330 ms for the host against 300 ms bare gives 1.10, right at the goal.
        ratios.push_back(h.ready_ms / b.ready_ms);
        agent_end.push_back(h.agent_end_ms);
    }
    std::printf("exec until the page knows the agent's address, %d rounds\n", rounds);
    std::printf("  host (web UI, agent)          median %.1f ms\n", median(host));
    std::printf("  bare window, first message    median %.1f ms\n", median(bare));
    std::printf("  ratio median %.3f (goal: at most 1.10)\n", median(ratios));
    // agent_end holds only host rounds, each at least 0, because run_start exits the program when
    // an agent outlives its host by 10 s.
    std::printf("exit request until the agent has ended: median %.2f ms, worst %.2f ms\n", median(agent_end),
                *std::max_element(agent_end.begin(), agent_end.end()));
    std::fflush(stdout);
    bench_output(argv[0]);
    return 0;
}
