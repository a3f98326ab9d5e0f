// Records per second through the log facade, against the least that logging each record
// requires, in the same run: the same preformatted line written with one write to each of the
// two outputs per record. Standard output of the logger and of the baseline goes to /dev/null.
// Medians of the rounds are reported.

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
#include "../agent_messages.hpp"
#include "../median.hpp"

namespace {

namespace log = trellis::log;
using trellis::plugins::log::format_line;
using trellis::plugins::log::LineLogger;
using trellis::plugins::log::LogFile;

constexpr int records = 100000;
constexpr int rounds = 7;

double records_per_second(const std::function<void()>& body) {
    const auto start = std::chrono::steady_clock::now();
    body();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    return records / elapsed.count();
}

// Each line with one write to the stream and one to the file, as every record must go out when
// it is logged.
double baseline_rate(int stream, const std::filesystem::path& path, const std::vector<std::string>& lines) {
    const int file = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (file < 0) {
        std::perror("open");
        std::exit(1);
    }
    bool failed = false;
    const double rate = records_per_second([&] {
        for (int i = 0; i < records; ++i) {
            const auto& line = lines[static_cast<std::size_t>(i) % lines.size()];
            failed |= ::write(stream, line.data(), line.size()) != static_cast<ssize_t>(line.size());
            failed |= ::write(file, line.data(), line.size()) != static_cast<ssize_t>(line.size());
        }
    });
    ::close(file);
    if (failed) {
        std::fprintf(stderr, "a baseline write failed\n");
        std::exit(1);
    }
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

    std::vector<double> facade, baseline;
    for (int round = 0; round < rounds; ++round) {
        facade.push_back(records_per_second([&] {
            for (int i = 0; i < records; ++i) log::info("sidecar", messages[static_cast<std::size_t>(i) % messages.size()]);
        }));
        baseline.push_back(baseline_rate(null_output, dir / "baseline.log", lines));
    }
    std::filesystem::remove_all(dir);

    const double facade_rate = median(facade), baseline_rate_median = median(baseline);
    std::printf("log records per second, median of %d rounds of %d:\n", rounds, records);
    std::printf("  facade to the log file (and /dev/null)         %12.0f\n", facade_rate);
    std::printf("  one write to each output per record (baseline) %12.0f\n", baseline_rate_median);
    std::printf("facade / baseline: %.3f (goal: at least 0.8)\n", facade_rate / baseline_rate_median);
    return 0;
}
