// The asset compiler as the build runs it: what it writes, that unchanged output keeps its
// time (so nothing rebuilds), and that bad input fails with a clear message and writes nothing.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

class AssetCompiler : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test process gets its own folder, named after its process id, so parallel runs do
        // not share files; removing it first clears whatever an earlier process with the same id
        // left.
        root_ = fs::temp_directory_path() / ("embed-assets-test-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "site" / "sub");
        write(root_ / "site" / "app.js", "console.log(1);\n");
        write(root_ / "site" / "sub" / "page.html", "<script>go()</script>");
    }
    void TearDown() override { fs::remove_all(root_); }

    static void write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
    static std::string read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    // Runs the compiler; returns its exit status, with its standard error in `errors_`.
    int compile(const std::string& options, const fs::path& folder) {
        // The shell command passes the options, the asset folder, the qualified name site::assets
        // and the output stem, in that order, with paths in single quotes and standard error sent
        // to a file that is read back below.
        std::string command = std::string(EMBED_ASSETS_TOOL) + " " + options + " '" + folder.string() +
                              "' site::assets '" + stem().string() + "' 2>'" + (root_ / "errors").string() + "'";
        int status = std::system(command.c_str());
        errors_ = read(root_ / "errors");
        // A run ended by a signal yields -1, so a crash never passes for exit status 0 or 1.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // The compiler gets only this stem; the source and header it writes are the stem with .cpp and
    // .hpp added.
    fs::path stem() const { return root_ / "out" / "site_assets"; }
    fs::path source() const { return root_ / "out" / "site_assets.cpp"; }
    fs::path header() const { return root_ / "out" / "site_assets.hpp"; }

    fs::path root_;
    std::string errors_;
};

TEST_F(AssetCompiler, WritesTheTableAndRewritesOnlyWhatChanged) {
    ASSERT_EQ(compile("--quality 1", root_ / "site"), 0) << errors_;
    EXPECT_THAT(read(header()), HasSubstr("namespace site {\ntrellis::AssetSet assets();\n}"));
    const std::string first = read(source());
    // Keys are paths below the folder with a leading slash, stored with their length: "/app.js"
    // has 7 characters, "/sub/page.html" has 14.
    EXPECT_THAT(first, HasSubstr(R"(std::string_view("/app.js", 7))"));
    EXPECT_THAT(first, HasSubstr(R"(std::string_view("/sub/page.html", 14))"));

    const auto source_time = fs::last_write_time(source()), header_time = fs::last_write_time(header());
    // Same input and options again: equal times on both files show that neither was rewritten.
    ASSERT_EQ(compile("--quality 1", root_ / "site"), 0) << errors_;
    EXPECT_EQ(fs::last_write_time(source()), source_time);
    EXPECT_EQ(fs::last_write_time(header()), header_time);

    write(root_ / "site" / "sub" / "page.html", "<script>stay()</script>");
    // Only a page's content changed: the source differs while the header keeps its time, and no
    // .tmp file is left beside the source.
    ASSERT_EQ(compile("--quality 1", root_ / "site"), 0) << errors_;
    EXPECT_NE(read(source()), first);
    EXPECT_EQ(fs::last_write_time(header()), header_time);
    EXPECT_FALSE(fs::exists(root_ / "out" / "site_assets.cpp.tmp"));
}

TEST_F(AssetCompiler, RefusesBadInputAndWritesNothing) {
    EXPECT_EQ(compile("", root_ / "missing"), 1);
    EXPECT_THAT(errors_, HasSubstr("the asset folder " + (root_ / "missing").string() + " does not exist"));
    EXPECT_EQ(compile("--quality 12", root_ / "site"), 1);
    EXPECT_THAT(errors_, HasSubstr("--quality takes a number from 0 to 11"));
    EXPECT_EQ(compile("--quality x", root_ / "site"), 1);
    // None of the three refused runs created the output folder.
    EXPECT_FALSE(fs::exists(root_ / "out"));
}

}  // namespace
