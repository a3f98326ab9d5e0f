// Second launch: the host against a bare GApplication that forwards its command line the same
// way, in one run, rounds alternating.
//   1. exec of a second launch until it ends with 0 (the host: build/bin/mondrevix to a running
//      host; the bare: bench_bare_forward to a running bench_bare_page);
//   2. exec of a second launch with a link until the running instance's page has the link: the
//      host (build/bin/mondrevix) handing over to the host's test-page build with its
//      link-listening page, against the bare forwarder whose running instance pushes the link to
//      its page with one script call. Both pages post what they hear to this program on
//      127.0.0.1, which stops the clock when the post arrives.
// Needs a display and a session bus. Prints medians and ratios.
//
// Also shown, without a goal: the bare forwarder linked with the host's libraries
// (BARE_FORWARD_LOADED), which tells how much of the host's time is the loading of its libraries.
//
// Usage: bench_second_launch HOST PAGES_HOST BARE_FORWARD BARE_FORWARD_LOADED BARE_PAGE [ROUNDS]
// ROUNDS is the number of rounds of the first figure and the least of the second, which goes on
// until the 95 % interval of its median ratio is at most 0.1 wide (at most 201 rounds).

#include <arpa/inet.h>
#include <fcntl.h>
#include <gio/gio.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "../median.hpp"
#include "../rounds.hpp"

namespace {

using Clock = std::chrono::steady_clock;
const char* const bench_link = "mondrevix://fork/ab12cd34";
constexpr int most_link_rounds = 201;
constexpr double link_interval = 0.1;

pid_t start(std::vector<std::string> args, std::vector<std::string> env = {}) {
    pid_t pid = fork();
    if (pid == 0) {
        // The running host logs to its standard output; keep the figures readable.
        dup2(open("/dev/null", O_WRONLY), STDOUT_FILENO);
        for (auto& assignment : env) putenv(assignment.data());
        std::vector<char*> argv;
        for (auto& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

int finish(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void stop(pid_t pid) {
    kill(pid, SIGTERM);
    finish(pid);
}

// Waits until someone owns the name on the session bus.
void wait_for_owner(GDBusConnection* bus, const char* name) {
    for (int i = 0; i < 600; ++i) {
        GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                      "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", name),
                                                      G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
        gboolean owned = FALSE;
        if (reply) {
            g_variant_get(reply, "(b)", &owned);
            g_variant_unref(reply);
        }
        if (owned) return;
        usleep(50000);
    }
    std::fprintf(stderr, "nobody took %s\n", name);
    std::exit(2);
}

// A one-request-at-a-time HTTP listener that returns the body of the next POST.
class Recorder {
public:
    Recorder() {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(fd_, 16);
        socklen_t length = sizeof address;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

    std::string next_post() {
        for (;;) {
            int client = accept(fd_, nullptr, nullptr);
            std::string request;
            char buffer[4096];
            std::size_t header_end = std::string::npos, body_length = 0;
            while (header_end == std::string::npos || request.size() < header_end + 4 + body_length) {
                ssize_t n = read(client, buffer, sizeof buffer);
                if (n <= 0) break;
                request.append(buffer, static_cast<std::size_t>(n));
                if (header_end == std::string::npos && (header_end = request.find("\r\n\r\n")) != std::string::npos) {
                    auto at = request.find("Content-Length: ");
                    if (at != std::string::npos && at < header_end) body_length = std::strtoul(request.c_str() + at + 16, nullptr, 10);
                }
            }
            const char* answer = "HTTP/1.1 204 No Content\r\nAccess-Control-Allow-Origin: *\r\nConnection: close\r\n\r\n";
            (void)!write(client, answer, std::strlen(answer));
            close(client);
            if (request.starts_with("POST") && header_end != std::string::npos) return request.substr(header_end + 4);
        }
    }

private:
    int fd_;
    int port_;
};

double since(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

double hand_over(const std::string& program, std::vector<std::string> args) {
    args.insert(args.begin(), program);
    auto begin = Clock::now();
    int code = finish(start(args));
    double elapsed = since(begin);
    if (code != 0) {
        std::fprintf(stderr, "%s ended with %d\n", program.c_str(), code);
        std::exit(1);
    }
    return elapsed;
}

double link_to_page(const std::string& program, Recorder& recorder) {
    auto begin = Clock::now();
    pid_t pid = start({program, bench_link});
    std::string body = recorder.next_post();
    double elapsed = since(begin);
    finish(pid);
    if (body.find(bench_link) == std::string::npos) {
        std::fprintf(stderr, "the page reported %s\n", body.c_str());
        std::exit(1);
    }
    return elapsed;
}

std::vector<double> ratios_of(const std::vector<double>& host, const std::vector<double>& bare) {
    std::vector<double> ratios;
    for (std::size_t i = 0; i < host.size(); ++i) ratios.push_back(host[i] / bare[i]);
    return ratios;
}

void report(const char* what, const std::vector<double>& host, const std::vector<double>& bare, double goal) {
    auto ratio = median_interval(ratios_of(host, bare));
    std::printf("%s, medians of %zu rounds: host %.1f ms, bare %.1f ms, ratio %.2f (95 %% interval %.2f to %.2f; "
                "goal <= %.2f) %s\n",
                what, host.size(), median(host), median(bare), ratio.median, ratio.low, ratio.high, goal,
                ratio.median <= goal ? "ok" : "MISSED");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 6) {
        std::fprintf(stderr, "usage: %s HOST PAGES_HOST BARE_FORWARD BARE_FORWARD_LOADED BARE_PAGE [ROUNDS]\n",
                     argv[0]);
        return 2;
    }
    const std::string host = argv[1], pages_host = argv[2], bare_forward = argv[3], loaded_forward = argv[4],
                      bare_page = argv[5];
    int rounds = argc > 6 ? std::atoi(argv[6]) : 21;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus) {
        std::fputs("no session bus\n", stderr);
        return 2;
    }
    Recorder recorder;

    // 1. Until the second launch ends.
    pid_t running_host = start({host});
    wait_for_owner(bus, "dev.mondrevix.desktop");
    pid_t running_bare = start({bare_page, recorder.url()});
    wait_for_owner(bus, "dev.mondrevix.bench.bare");
    recorder.next_post();  // the bare page is ready
    hand_over(host, {bench_link});
    hand_over(bare_forward, {bench_link});
    recorder.next_post();
    std::vector<double> host_times, bare_times, loaded_times;
    for (int i = 0; i < rounds; ++i) {
        host_times.push_back(hand_over(host, {bench_link}));
        bare_times.push_back(hand_over(bare_forward, {bench_link}));
        recorder.next_post();
        loaded_times.push_back(hand_over(loaded_forward, {bench_link}));
        recorder.next_post();
    }
    stop(running_host);
    report("second launch until it ends", host_times, bare_times, 1.2);
    std::printf("  the bare forwarder with the host's libraries loaded: %.1f ms\n", median(loaded_times));

    // 2. Until the running instance's page has the bench_link.
    running_host = start({pages_host}, {"MONDREVIX_TEST_PAGE=deep_link.html", "MONDREVIX_TEST_RECORDER=" + recorder.url()});
    recorder.next_post();  // the host's page listens
    link_to_page(host, recorder);
    link_to_page(bare_forward, recorder);
    host_times.clear();
    bare_times.clear();
    // A round of this figure moves by half its value on a shared machine: rounds go on, in pairs that
    // alternate which side goes first, until the median's interval is narrow enough that two runs
    // agree within a tenth.
    for (int i = 0; i < most_link_rounds; ++i) {
        run_alternating(
            i, [&] { host_times.push_back(link_to_page(host, recorder)); },
            [&] { bare_times.push_back(link_to_page(bare_forward, recorder)); });
        if (i % 2 == 1 && i + 1 >= rounds) {
            auto interval = median_interval(ratios_of(host_times, bare_times));
            if (interval.high - interval.low <= link_interval) break;
        }
    }
    stop(running_host);
    stop(running_bare);
    report("second launch with a link until the page has it", host_times, bare_times, 1.2);
    g_object_unref(bus);
}
