// The updater's requests against a local server (this test binary links the loopback transport).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "canned_http_server.hpp"
#include "trellis/plugins/updater/transfer.hpp"

namespace updater = trellis::plugins::updater;
namespace fs = std::filesystem;

namespace {

TEST(UpdaterTransferTest, FetchesOnlyOverHttpsOrFromLoopbackInATestBuild) {
    struct Case {
        const char* url;
        bool allowed;
    };
    const Case cases[] = {
        {"https://download.example/releases/latest.json", true},
        {"HTTPS://download.example/x", true},
        {"http://127.0.0.1:8080/latest.json", true},
        {"http://localhost:8080/latest.json", false},
        {"http://127.0.0.2/latest.json", false},
        {"http://download.example/latest.json", false},
        {"http://127.0.0.1.example/x", false},
        {"ftp://127.0.0.1/x", false},
        {"file:///etc/passwd", false},
        {"not a url", false},
    };
    for (const auto& c : cases) {
        auto result = updater::check_url(c.url);
        EXPECT_EQ(result.ok(), c.allowed) << c.url;
        if (!c.allowed && !result) {
            EXPECT_NE(result.error().message.find(c.url), std::string::npos) << result.error().message;
        }
    }
}

TEST(UpdaterTransferTest, FetchesTheDocumentWithinItsLimits) {
    CannedHttpServer server;
    const std::string document = R"({"version":"0.17.0"})";
    server.serve({
        {"/doc", CannedHttpServer::ok(document)},
        {"/redirect", CannedHttpServer::redirect("/redirect-2")},
        {"/redirect-2", CannedHttpServer::redirect(server.url("/doc"))},
        {"/loop", CannedHttpServer::redirect("/loop")},
        {"/to-localhost", CannedHttpServer::redirect("http://localhost:" + std::to_string(server.port()) + "/doc")},
        {"/large", CannedHttpServer::ok(std::string(101, 'x'))},
        {"/large-unannounced", "HTTP/1.1 200 OK\r\n\r\n" + std::string(101, 'x')},
        {"/fits", CannedHttpServer::ok(std::string(100, 'x'))},
    });
    const updater::TransferLimits limits{.max_document_bytes = 100};
    struct Case {
        const char* path;
        std::string outcome;  // the text, or the start of the error
    };
    const Case cases[] = {
        {"/doc", document},
        {"/redirect", document},
        {"/fits", std::string(100, 'x')},
        {"/loop", "the server redirected more than 5 times"},
        {"/to-localhost", "the updater fetches only over HTTPS, not from \"http://localhost:"},
        {"/large", "the release document is larger than 100 bytes"},
        {"/large-unannounced", "the release document is larger than 100 bytes"},
        {"/missing", server.url("/missing") + " answered with HTTP status 404"},
    };
    for (const auto& c : cases) {
        auto result = updater::fetch_document(server.url(c.path), limits);
        std::string outcome = result ? *result : result.error().message;
        EXPECT_TRUE(outcome.starts_with(c.outcome)) << c.path << ": " << outcome;
    }
}

class UpdaterDownloadTest : public testing::Test {
protected:
    void SetUp() override {
        temp = fs::temp_directory_path() / ("updater-download-" + std::to_string(::getpid()));
        fs::create_directories(temp);
        saved_tmpdir = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
        ::setenv("TMPDIR", temp.c_str(), 1);
    }
    void TearDown() override {
        if (saved_tmpdir.empty())
            ::unsetenv("TMPDIR");
        else
            ::setenv("TMPDIR", saved_tmpdir.c_str(), 1);
        fs::remove_all(temp);
    }

    struct Seen {
        std::vector<std::string> events;
        std::optional<std::uint64_t> announced;
        std::uint64_t progress_sum = 0;
    };
    static updater::DownloadEvents recorder(Seen& seen) {
        return {
            .started = [&seen](std::optional<std::uint64_t> length) { seen.events.push_back("Started"); seen.announced = length; },
            .progress = [&seen](std::size_t chunk) {
                if (seen.events.back() != "Progress") seen.events.push_back("Progress");
                seen.progress_sum += chunk;
            },
            .finished = [&seen] { seen.events.push_back("Finished"); },
        };
    }

    fs::path temp;
    std::string saved_tmpdir;
};

TEST_F(UpdaterDownloadTest, StreamsIntoAPrivateFolderAndReportsEachPiece) {
    std::string body(3 * 1024 * 1024 + 17, '\0');
    for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 7919 >> 3);
    CannedHttpServer server;
    server.serve({
        {"/installer", CannedHttpServer::ok(body)},
        {"/moved", CannedHttpServer::redirect("/installer")},
        {"/unannounced", "HTTP/1.1 200 OK\r\n\r\n" + body},
    });
    for (const char* path : {"/installer", "/moved", "/unannounced"}) {
        Seen seen;
        auto file = updater::download(server.url(path), recorder(seen));
        ASSERT_TRUE(file) << path << ": " << file.error().message;
        EXPECT_EQ(seen.events, (std::vector<std::string>{"Started", "Progress", "Finished"})) << path;
        EXPECT_EQ(seen.announced, std::string(path) == "/unannounced" ? std::nullopt : std::optional<std::uint64_t>(body.size()));
        EXPECT_EQ(seen.progress_sum, body.size());
        EXPECT_EQ(file->size, body.size());
        EXPECT_EQ(file->file.parent_path(), file->folder.path());
        EXPECT_EQ(file->folder.path().parent_path(), temp);
        struct stat folder_status, file_status;
        ASSERT_EQ(::stat(file->folder.path().c_str(), &folder_status), 0);
        ASSERT_EQ(::stat(file->file.c_str(), &file_status), 0);
        EXPECT_EQ(folder_status.st_mode & 0777, 0700u);
        EXPECT_EQ(file_status.st_mode & 0777, 0600u);
        std::ifstream in(file->file, std::ios::binary);
        EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(in), {}) == body) << path;
    }
    EXPECT_TRUE(fs::is_empty(temp)) << "a downloaded folder outlived its owner";
}

TEST_F(UpdaterDownloadTest, RefusesDownloadsThatDisagreeWithWhatWasAnnouncedAndLeavesNothing) {
    const std::string body(200000, 'b');
    CannedHttpServer server;
    auto announcing = [&](std::size_t length) {
        return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n" + body;
    };
    server.serve({
        {"/longer", announcing(body.size() - 10)},
        {"/shorter", announcing(body.size() + 10)},
        {"/over-limit", "HTTP/1.1 200 OK\r\n\r\n" + body},
        {"/announces-too-much", announcing(body.size() * 10)},
        {"/two-lengths", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\nabcdef"},
        {"/plain-http-elsewhere", CannedHttpServer::redirect("http://localhost:" + std::to_string(server.port()) + "/x")},
        {"/gone", "HTTP/1.1 410 Gone\r\nContent-Length: 0\r\n\r\n"},
    });
    const updater::TransferLimits limits{.max_download_bytes = body.size() + 100};
    struct Case {
        const char* path;
        std::string error;
        bool started;
    };
    const Case cases[] = {
        {"/longer", "the download is larger than the 199990 bytes it announced", true},
        {"/shorter", "the download was cut short: 200000 of 200010 bytes arrived", true},
        {"/announces-too-much", "the download announces 2000000 bytes, more than the limit of 200100", false},
        {"/two-lengths", "the server announced an unreadable length", false},
        {"/plain-http-elsewhere", "the updater fetches only over HTTPS", false},
        {"/gone", server.url("/gone") + " answered with HTTP status 410", false},
    };
    for (const auto& c : cases) {
        Seen seen;
        auto file = updater::download(server.url(c.path), recorder(seen), limits);
        ASSERT_FALSE(file) << c.path;
        EXPECT_TRUE(file.error().message.starts_with(c.error)) << c.path << ": " << file.error().message;
        EXPECT_EQ(!seen.events.empty() && seen.events.front() == "Started", c.started) << c.path;
        EXPECT_TRUE(seen.events.empty() || seen.events.back() != "Finished") << c.path;
        EXPECT_TRUE(fs::is_empty(temp)) << c.path << " left a file behind";
    }
    Seen seen;
    auto over = updater::download(server.url("/over-limit"), recorder(seen), {.max_download_bytes = 1000});
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().message, "the download is larger than the limit of 1000 bytes");
    EXPECT_TRUE(fs::is_empty(temp));
}

}  // namespace
