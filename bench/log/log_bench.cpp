// Records per second through the log facade into the log file, against plain writes of the same
// lines to a FILE*, in one run. Standard output of the logger goes to /dev/null.

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "trellis/log.hpp"
#include "trellis/plugins/log/line.hpp"
#include "trellis/plugins/log/line_logger.hpp"

namespace {

namespace log = trellis::log;
using trellis::plugins::log::format_line;
using trellis::plugins::log::LineLogger;
using trellis::plugins::log::LogFile;

constexpr int records = 100000;
constexpr int rounds = 5;

std::vector<std::string> agent_messages() {
    std::vector<std::string> messages;
    for (int i = 0; i < 64; ++i) {
        std::string message = "GET /api/projects/" + std::to_string(1000 + i) + "/runs 200 in " +
                              std::to_string(3 + i % 17) + " ms";
        message.append(static_cast<std::size_t>(i * 5 % 70), '.');
        messages.push_back(std::move(message));
    }
    return messages;
}

double records_per_second(const std::function<void()>& body) {
    const auto start = std::chrono::steady_clock::now();
    body();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    return records / elapsed.count();
}

// The same lines written with stdio, optionally pushed out after every line.
double plain_rate(const std::filesystem::path& path, const std::vector<std::string>& lines, bool flush_each) {
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (!file) {
        std::perror("fopen");
        std::exit(1);
    }
    const double rate = records_per_second([&] {
        for (int i = 0; i < records; ++i) {
            const auto& line = lines[static_cast<std::size_t>(i) % lines.size()];
            std::fwrite(line.data(), 1, line.size(), file);
            if (flush_each) std::fflush(file);
        }
        std::fflush(file);
    });
    std::fclose(file);
    return rate;
}

}  // namespace

int main() {
    std::string pattern = (std::filesystem::temp_directory_path() / "log-bench.XXXXXX").string();
    const std::filesystem::path dir = ::mkdtemp(pattern.data());
    const auto messages = agent_messages();
    std::vector<std::string> lines;
    for (const auto& message : messages)
        lines.push_back(format_line(log::Level::Info, "sidecar", message, std::chrono::system_clock::now()));

    const int null_output = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    auto file = LogFile::open(dir / "Mondrevix.log");
    if (null_output < 0 || !file) {
        std::fprintf(stderr, "cannot set up the log: %s\n", file ? "no /dev/null" : file.error().message.c_str());
        return 1;
    }
    if (auto installed = log::install(std::make_unique<LineLogger>(null_output, std::move(file.value())),
                                      log::LevelFilter::Info);
        !installed)
        return 1;

    double facade = 0, buffered = 0, flushed = 0;
    for (int round = 0; round < rounds; ++round) {
        facade = std::max(facade, records_per_second([&] {
                              for (int i = 0; i < records; ++i)
                                  log::info("sidecar", messages[static_cast<std::size_t>(i) % messages.size()]);
                          }));
        buffered = std::max(buffered, plain_rate(dir / "buffered.log", lines, false));
        flushed = std::max(flushed, plain_rate(dir / "flushed.log", lines, true));
    }
    std::filesystem::remove_all(dir);

    std::printf("log records per second, best of %d rounds of %d:\n", rounds, records);
    std::printf("  facade to the log file (and /dev/null) %12.0f\n", facade);
    std::printf("  fwrite, buffered                       %12.0f\n", buffered);
    std::printf("  fwrite and fflush after each line      %12.0f\n", flushed);
    std::printf("facade / buffered fwrite: %.3f (goal: at least 0.5)\n", facade / buffered);
    std::printf("facade / fwrite flushed per line: %.3f\n", facade / flushed);
    return 0;
}
