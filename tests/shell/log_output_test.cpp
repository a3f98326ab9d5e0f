/*
 * Checks the outputs that log lines pass through: a stream output that drops lines when it has no
 * descriptor or its pipe has lost its reader, the holding of closed standard input and output
 * before other files open, and a line logger that eight threads write to at once. That last test
 * drains the logger's stream through a pipe on a reader thread and samples the file's size on a
 * watcher thread. It then parses both texts with parse_records to prove that every line is whole
 * and that each thread's records come in order.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "log_support.hpp"
#include "trellis/plugins/log/line_logger.hpp"
#include "trellis/plugins/log/outputs.hpp"
#include "trellis/standard_streams.hpp"

namespace {

using log_support::read_file;
using log_support::TempDir;
using trellis::log::Level;
using trellis::plugins::log::LineLogger;
using trellis::plugins::log::LogFile;
using trellis::plugins::log::StreamOutput;

TEST(LogStreamOutput, DiscardsLinesNobodyCanRead) {
    StreamOutput absent(-1);
    absent.write("lost\n");

    // Without its guard, a write to a pipe whose reader has gone ends the process.
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ::close(ends[0]);
    StreamOutput broken(ends[1]);
    broken.write("lost\n");
    ::close(ends[1]);

    // After the write to a pipe with no reader, SIGPIPE must be neither pending nor blocked, so
    // the guard cannot simply leave the signal masked for the rest of the thread.
    sigset_t pending, blocked;
    sigpending(&pending);
    pthread_sigmask(SIG_BLOCK, nullptr, &blocked);
    EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
    EXPECT_EQ(sigismember(&blocked, SIGPIPE), 0);
}

// Compares device numbers, so it is true only when fd is the same character device as /dev/null.
bool is_dev_null(int fd) {
    struct stat stream {}, null {};
    return ::fstat(fd, &stream) == 0 && ::stat("/dev/null", &null) == 0 && S_ISCHR(stream.st_mode) &&
           stream.st_rdev == null.st_rdev;
}

// Started without standard input and output, the process must not hand their numbers to the
// next files it opens, or lines for standard output would land in those files.
TEST(LogStandardStreams, ClosedOnesAreHeldBeforeOtherFilesOpen) {
    // Runs in a child process, so closing descriptors 0 and 1 leaves the test runner's own streams
    // alone; the next open must get a number above 2.
    EXPECT_EXIT(
        {
            ::close(0);
            ::close(1);
            trellis::reserve_standard_streams();
            const int next = ::open("/dev/null", O_RDONLY);
            std::_Exit(next > 2 && is_dev_null(0) && is_dev_null(1) ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

// The padding varies line lengths so rotations fall at different points: thread 1, record 2 gets
// (14 + 13) % 200 = 27 x's.
std::string message_of(int thread, int record) {
    return "thread " + std::to_string(thread) + " record " + std::to_string(record) + " " +
           std::string(static_cast<std::size_t>((record * 7 + thread * 13) % 200), 'x');
}

// Every line must be one whole record; returns (thread, record) of each, in order.
std::vector<std::pair<int, int>> parse_records(const std::string& text) {
    // The groups capture the target's digit, the thread and the record; one digit is enough for
    // threads 0 to 7.
    static const std::regex shape(
        R"(\[\d{4}-\d\d-\d\d\]\[\d\d:\d\d:\d\d\]\[worker(\d)\]\[INFO\] thread (\d) record (\d+) x*)");
    std::vector<std::pair<int, int>> records;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::smatch match;
        EXPECT_TRUE(std::regex_match(line, match, shape)) << "torn line: " << line;
        if (match.empty()) continue;
        const int thread = std::stoi(match[2]), record = std::stoi(match[3]);
        // The target's number must match the message's thread, so a header from one thread joined
        // to another thread's message fails here.
        EXPECT_EQ(match[1], match[2]);
        EXPECT_EQ(line.substr(line.find("] ") + 2), message_of(thread, record));
        records.emplace_back(thread, record);
    }
    EXPECT_TRUE(text.empty() || text.back() == '\n');
    return records;
}

TEST(LogLineLogger, EightThreadsNeverInterleaveOrOverfillTheFile) {
    constexpr int threads = 8, records = 500;
    TempDir dir;
    const auto path = dir.path() / "Mondrevix.log";
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    std::string streamed;
    std::thread reader([&] {
        char buffer[65536];
        for (ssize_t count; (count = ::read(ends[0], buffer, sizeof buffer)) > 0;)
            streamed.append(buffer, static_cast<std::size_t>(count));
    });

    std::atomic<bool> writing = true;
    // The largest size the watcher saw, read after it is joined; the writing flag ends its polling
    // once all writers finish.
    std::uintmax_t largest = 0;
    {
        auto file = LogFile::open(path);
        ASSERT_TRUE(file);
        LineLogger logger(ends[1], std::move(file.value()));
        std::thread watcher([&] {
            struct stat status {};
            while (writing)
                if (::stat(path.c_str(), &status) == 0)
                    largest = std::max(largest, static_cast<std::uintmax_t>(status.st_size));
        });
        std::vector<std::thread> writers;
        for (int t = 0; t < threads; ++t)
            writers.emplace_back([&logger, t] {
                const std::string target = "worker" + std::to_string(t);
                for (int r = 0; r < records; ++r) logger.write(Level::Info, target, message_of(t, r));
            });
        for (auto& writer : writers) writer.join();
        writing = false;
        watcher.join();
    }
    ::close(ends[1]);
    reader.join();
    ::close(ends[0]);
    // More than ten files' worth of bytes went to the stream, so the file must have rotated
    // several times.
    ASSERT_GT(streamed.size(), 10 * 40000u);

    // The stream saw every record once, each thread's in its own order.
    std::map<int, int> next;
    const auto all = parse_records(streamed);
    EXPECT_EQ(all.size(), static_cast<std::size_t>(threads * records));
    // std::map value-initialises each counter to 0, so every thread's records must run 0, 1, 2 and
    // on without gaps.
    for (const auto& [thread, record] : all) EXPECT_EQ(record, next[thread]++);

    // The file rotated many times, never held more than the maximum and ends on whole lines.
    const std::string kept = read_file(path);
    EXPECT_LE(largest, 40000u);
    EXPECT_LE(kept.size(), 40000u);
    EXPECT_FALSE(parse_records(kept).empty());
}

}  // namespace
