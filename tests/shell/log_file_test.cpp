#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "log_support.hpp"
#include "trellis/plugins/log/log_file.hpp"
#include "trellis/plugins/log/outputs.hpp"

namespace {

using log_support::read_file;
using log_support::TempDir;
using log_support::write_file;
using trellis::plugins::log::FileOutput;
using trellis::plugins::log::LogFile;

// A line of exactly `size` bytes, line feed included, recognisable by its number.
std::string numbered_line(std::size_t number, std::size_t size) {
    std::string line = "line " + std::to_string(number) + " ";
    line.resize(size - 1, '.');
    return line + '\n';
}

TEST(LogFile, KeepsTheSizeRule) {
    struct Case {
        const char* name;
        std::optional<std::size_t> existing;  // bytes in the file before it is opened
        std::vector<std::size_t> lines;       // sizes of the lines appended, line feed included
        std::size_t size_after_open;
        bool keeps_existing;
        std::size_t first_kept_line;
    };
    const Case cases[] = {
        {"a line that fills the file to the maximum is appended", 39950, {50}, 39950, true, 0},
        {"a line one byte longer starts a new file", 39950, {51}, 39950, false, 0},
        {"a smaller file keeps its lines and grows", 39999, {1}, 39999, true, 0},
        {"a full file is deleted when opened", 40000, {10}, 0, false, 0},
        {"a larger file is deleted when opened", 45000, {10}, 0, false, 0},
        {"a missing file is created", std::nullopt, {20, 30}, 0, true, 0},
        {"a longer line goes whole into an empty file and is replaced next", std::nullopt, {40001, 60}, 0, true, 1},
        {"a longer line after others starts a new file first", 100, {40001, 60}, 100, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto path = dir.path() / "Mondrevix.log";
        const std::string existing(c.existing.value_or(0), 'x');
        if (c.existing) write_file(path, existing);

        auto file = LogFile::open(path);
        ASSERT_TRUE(file) << file.error().message;
        EXPECT_EQ(std::filesystem::file_size(path), c.size_after_open);

        std::string expected = c.keeps_existing ? existing : "";
        for (std::size_t i = 0; i < c.lines.size(); ++i) {
            const std::string line = numbered_line(i, c.lines[i]);
            ASSERT_TRUE(file->append(line));
            if (i >= c.first_kept_line) expected += line;
        }
        EXPECT_EQ(read_file(path), expected);
    }
}

// Whatever stands in the file's place that is not a file of ours fails the open, and the thing
// in its place, or a link's target, is left as it was.
TEST(LogFile, OpenFailsWhenTheFileCannotBeMadeOrIsNotAPlainFile) {
    struct Case {
        const char* name;
        void (*arrange)(const std::filesystem::path& path);
        const char* reason;
    };
    const Case cases[] = {
        {"a missing folder", [](const std::filesystem::path&) {}, "No such file or directory"},
        {"a folder", [](const std::filesystem::path& path) { std::filesystem::create_directory(path); },
         "Is a directory"},
        {"a link to a file",
         [](const std::filesystem::path& path) {
             write_file(path.parent_path() / "target", "kept");
             std::filesystem::create_symlink(path.parent_path() / "target", path);
         },
         "it is a symbolic link"},
        {"a dangling link",
         [](const std::filesystem::path& path) {
             std::filesystem::create_symlink(path.parent_path() / "target", path);
         },
         "it is a symbolic link"},
        {"a FIFO", [](const std::filesystem::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); },
         "No such device or address"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const bool missing_folder = c.reason == std::string("No such file or directory");
        const auto path = missing_folder ? dir.path() / "missing" / "Mondrevix.log" : dir.path() / "Mondrevix.log";
        c.arrange(path);
        auto file = LogFile::open(path);
        ASSERT_FALSE(file);
        EXPECT_EQ(file.error().message, "cannot open the log file " + path.string() + ": " + c.reason);
        const auto target = dir.path() / "target";
        if (std::filesystem::exists(target)) EXPECT_EQ(read_file(target), "kept");
        else EXPECT_FALSE(std::filesystem::exists(target)) << "the dangling link's target was created";
    }
}

// Only the owner may read the lines: a new file, and one that an older build left open to others.
TEST(LogFile, IsReadableByItsOwnerOnly) {
    for (const bool existing : {false, true}) {
        SCOPED_TRACE(existing ? "existing file of mode 0644" : "new file");
        TempDir dir;
        const auto path = dir.path() / "Mondrevix.log";
        if (existing) {
            write_file(path, "old\n");
            std::filesystem::permissions(path, std::filesystem::perms(0644));
        }
        const mode_t old_mask = ::umask(0);
        auto file = LogFile::open(path);
        ::umask(old_mask);
        ASSERT_TRUE(file) << file.error().message;
        ASSERT_TRUE(file->append("line\n"));
        EXPECT_EQ(std::filesystem::status(path).permissions(), std::filesystem::perms(0600));
    }
}

// While the full file cannot be deleted, every line is reported on standard error and kept, up
// to one file's worth; once the fault is gone the kept lines are written in order.
TEST(LogFileOutput, ReportsFailedLinesAndRetriesTheNewestOnes) {
    TempDir dir;
    const auto path = dir.path() / "Mondrevix.log";
    auto file = LogFile::open(path);
    ASSERT_TRUE(file);
    FileOutput output(std::move(file.value()));
    output.write(numbered_line(0, 30000));

    // A folder where the file was: deleting it and opening it anew both fail.
    std::filesystem::rename(path, dir.path() / "moved.log");
    std::filesystem::create_directory(path);

    std::vector<std::string> lines{numbered_line(1, 20000), numbered_line(2, 100)};
    for (std::size_t i = 3; i < 53; ++i) lines.push_back(numbered_line(i, 1000));
    testing::internal::CaptureStderr();
    for (const auto& line : lines) output.write(line);
    const std::string reports = testing::internal::GetCapturedStderr();

    const std::string prefix = "failed to write a record to the log file: ";
    EXPECT_NE(reports.find(prefix + "cannot delete the full log file " + path.string() +
                           ": Is a directory; the record: " + lines[0]),
              std::string::npos);
    EXPECT_NE(reports.find(prefix + "cannot open the log file " + path.string() + ": Is a directory; the record: " +
                           lines[1]),
              std::string::npos);
    std::size_t count = 0;
    for (auto at = reports.find(prefix); at != std::string::npos; at = reports.find(prefix, at + 1)) ++count;
    EXPECT_EQ(count, lines.size());

    std::filesystem::remove(path);
    output.flush();
    std::string newest;
    for (std::size_t i = lines.size() - 40; i < lines.size(); ++i) newest += lines[i];
    EXPECT_EQ(read_file(path), newest);

    output.write(lines[0]);
    EXPECT_EQ(read_file(path), lines[0]);
}

}  // namespace
