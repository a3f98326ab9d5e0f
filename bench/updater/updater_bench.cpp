// The updater against the tools a user would use, in one run, on a 64 MB release served from
// 127.0.0.1 by Python's http.server: the download against `curl -o` of the same file, timed by
// curl itself (its time_total, without its process's start and end; goal: at least 0.9x), the
// signature check against `minisign -V` (goal: at least 1.0x), and this process's peak memory
// growth while it downloads (goal: under 16 MB). Each pair runs once a round, the order
// alternating; the figures are medians of the rounds, the ratios medians of the rounds' ratios.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "../median.hpp"
#include "trellis/plugins/updater/minisign.hpp"
#include "trellis/plugins/updater/transfer.hpp"

// posix_spawnp needs the environment pointer, and POSIX leaves declaring environ to the program.
extern char** environ;

namespace {

namespace fs = std::filesystem;
namespace updater = trellis::plugins::updater;

// 64 MiB, written below as 64 blocks of 1 MiB. A download counts as successful only at exactly
// this size.
constexpr std::size_t release_size = 64 * 1024 * 1024;
constexpr int rounds = 10;

// Ends the bench with status 1 after one line on standard error. Every failure goes through here.
[[noreturn]] void die(const std::string& message) {
    std::fprintf(stderr, "bench_updater: %s\n", message.c_str());
    std::exit(1);
}

// Measures wall time on the steady clock. For the minisign check this includes starting and ending
// its process, unlike curl's figure.
double seconds(const std::function<void()>& body) {
    const auto start = std::chrono::steady_clock::now();
    body();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs the program with its arguments; standard output to `output` (or /dev/null); returns its
// exit code.
int run(std::vector<std::string> args, const std::string& output = "/dev/null") {
    std::vector<char*> argv;
    // The pointers point into `args`, which is this function's own copy, so they stay valid
    // through the spawn.
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only standard output is redirected, and it is truncated on each run. For curl this file
    // receives the -w text, while -o takes the body.
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) die("cannot start " + args[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal counts as 128, so callers see it as a failure.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

// A field of /proc/self/status in kB.
long status_kb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with(field)) return std::strtol(line.c_str() + std::strlen(field), nullptr, 10);
    // -1 when the field is absent.
    return -1;
}

// The pid is used to stop the server at the end. The port is read from the first line it prints.
struct Server {
    pid_t pid = 0;
    int port = 0;
};

// Python's http.server on a free port of 127.0.0.1, serving `folder`.
Server start_server(const fs::path& folder) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) die("pipe");
    // Binding port 0 lets the kernel choose a free port. The script prints the port with flush so
    // the read below gets it at once, and silences the per-request log.
    const std::string script =
        "import http.server, functools, sys\n"
        "class Quiet(http.server.SimpleHTTPRequestHandler):\n"
        "    def log_message(self, *args): pass\n"
        "handler = functools.partial(Quiet, directory=sys.argv[1])\n"
        "server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), handler)\n"
        "print(server.server_port, flush=True)\n"
        "server.serve_forever()\n";
    std::vector<std::string> args = {"python3", "-c", script, folder.string()};
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output becomes the pipe's write end, so the printed port arrives on
    // pipe_fds[0].
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
    Server server;
    if (posix_spawnp(&server.pid, "python3", &actions, nullptr, argv.data(), environ) != 0) die("cannot start python3");
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's write end closed, the read returns 0 if python3 ends before printing,
    // instead of waiting forever.
    close(pipe_fds[1]);
    char buffer[32] = {};
    // One read takes the port line, at most five digits and a newline. The zeroed buffer keeps a
    // terminator, and atoi stops at the newline.
    ssize_t got = read(pipe_fds[0], buffer, sizeof buffer - 1);
    close(pipe_fds[0]);
    if (got <= 0) die("the server did not start");
    server.port = std::atoi(buffer);
    return server;
}

}  // namespace

int main() {
    std::string pattern = (fs::temp_directory_path() / "updater-bench.XXXXXX").string();
    // mkdtemp fills in the XXXXXX in place, which is why `pattern` is a mutable string.
    const fs::path dir = ::mkdtemp(pattern.data());
    const fs::path served = dir / "served", file = served / "release.bin";
    fs::create_directories(served);
    {
        std::vector<char> block(1024 * 1024);
        std::ofstream out(file, std::ios::binary);
        for (std::size_t i = 0; i < release_size / block.size(); ++i) {
            // Every eighth byte is set from the block index and offset, so the blocks differ from
            // each other. For block 1 at j = 8 the value is 139, truncated to char. The other
            // bytes stay zero.
            for (std::size_t j = 0; j < block.size(); j += 8) block[j] = static_cast<char>(i * 131 + j);
            out.write(block.data(), static_cast<std::streamsize>(block.size()));
        }
    }
    const std::string key = (dir / "bench.key").string(), pub = (dir / "bench.pub").string(),
                      sig = (dir / "release.minisig").string();
    // -W creates the secret key without a password, so the signing step below runs without a
    // prompt.
    if (run({"minisign", "-G", "-W", "-p", pub, "-s", key}) != 0) die("minisign -G");
    if (run({"minisign", "-S", "-s", key, "-m", file.string(), "-x", sig}) != 0) die("minisign -S");
    auto public_key = updater::parse_public_key_file([&] {
        std::ifstream in(pub);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }());
    auto signature = updater::parse_signature([&] {
        std::ifstream in(sig);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }());
    if (!public_key || !signature) die("cannot read the bench key or signature");

    const Server server = start_server(served);
    const std::string url = "http://127.0.0.1:" + std::to_string(server.port) + "/release.bin";
    ::setenv("TMPDIR", dir.c_str(), 1);

    std::vector<double> ours, curl, download_ratios, verify_ours, verify_tool, verify_ratios;
    long peak_growth_kb = 0;
    // Counts progress calls of the latest download only. It is reset on each run and printed as
    // the number of pieces.
    std::uint64_t pieces = 0;
    const std::string copy = (dir / "curl.bin").string(), curl_time = (dir / "curl.time").string();
    auto download_ours = [&] {
        // Peak memory is measured from here: the kernel resets the high-water mark.
        std::ofstream("/proc/self/clear_refs") << "5";
        // Resident size is taken after the reset, so the growth is the download's peak above the
        // starting size.
        const long before_kb = status_kb("VmRSS:");
        pieces = 0;
        ours.push_back(seconds([&] {
            auto downloaded = updater::download(url, {.progress = [&](std::size_t) { ++pieces; }});
            if (!downloaded || downloaded->size != release_size) die("download failed");
        }));
        // Keeps the largest growth over all rounds, not a median.
        peak_growth_kb = std::max(peak_growth_kb, status_kb("VmHWM:") - before_kb);
    };
    auto download_curl = [&] {
        // -f turns an HTTP error status into a nonzero exit, which counts as failure here.
        if (run({"curl", "-s", "-f", "-o", copy, "-w", "%{time_total}", url}, curl_time) != 0) die("curl failed");
        std::ifstream in(curl_time);
        double total = 0;
        if (!(in >> total)) die("curl gave no time_total");
        curl.push_back(total);
        // Removing the copy makes every round write a new file.
        fs::remove(copy);
    };
    auto verify_with_ours = [&] {
        verify_ours.push_back(seconds([&] {
            if (!updater::verify_file(*public_key, *signature, file)) die("verify failed");
        }));
    };
    auto verify_with_tool = [&] {
        verify_tool.push_back(seconds([&] {
            if (run({"minisign", "-V", "-q", "-p", pub, "-x", sig, "-m", file.string()}) != 0) die("minisign -V failed");
        }));
    };
    // Even rounds run ours first and odd rounds the tools first, so over 10 rounds each side goes
    // first five times.
    for (int round = 0; round < rounds; ++round) {
        if (round % 2 == 0) {
            download_ours(), download_curl(), verify_with_ours(), verify_with_tool();
        } else {
            download_curl(), download_ours(), verify_with_tool(), verify_with_ours();
        }
        // Each ratio is their time over ours, which is our speed over theirs. For example, curl at
        // 2.0 s and ours at 1.6 s gives 1.25.
        download_ratios.push_back(curl.back() / ours.back());
        verify_ratios.push_back(verify_tool.back() / verify_ours.back());
    }
    // The server stops before its folder is removed.
    kill(server.pid, SIGTERM);
    waitpid(server.pid, nullptr, 0);
    fs::remove_all(dir);

    // Throughput uses decimal MB: 67,108,864 bytes is 67.1 MB. The peak-growth line instead
    // divides kB by 1024.
    const double mb = release_size / 1e6;
    std::printf("updater, 64 MB release from 127.0.0.1, medians of %d rounds, the order alternating:\n", rounds);
    std::printf("  download (%llu pieces)          %8.1f ms  %7.0f MB/s\n", static_cast<unsigned long long>(pieces),
                median(ours) * 1e3, mb / median(ours));
    std::printf("  curl -o, its own time_total     %8.1f ms  %7.0f MB/s\n", median(curl) * 1e3, mb / median(curl));
    std::printf("  signature check                 %8.1f ms\n", median(verify_ours) * 1e3);
    std::printf("  minisign -V                     %8.1f ms\n", median(verify_tool) * 1e3);
    std::printf("download speed / curl -o: %.3f (goal: at least 0.9)\n", median(download_ratios));
    std::printf("signature check speed / minisign -V: %.3f (goal: at least 1.0)\n", median(verify_ratios));
    std::printf("peak memory growth while downloading: %.1f MB (goal: under 16 MB)\n", peak_growth_kb / 1024.0);
    return 0;
}
