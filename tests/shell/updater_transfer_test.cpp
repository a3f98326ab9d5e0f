// The updater's requests against a local server (this test binary links the loopback transport).
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "canned_http_server.hpp"
#include "trellis/glib/error.hpp"
#include "trellis/glib/handle.hpp"
#include "trellis/plugins/updater/transfer.hpp"

namespace updater = trellis::plugins::updater;
namespace fs = std::filesystem;
using trellis::glib::GObjectPtr;

namespace {

// A certificate for 127.0.0.1, valid until 2126, that signs itself: no authority vouches for it.
constexpr const char* untrusted_pem = R"(-----BEGIN CERTIFICATE-----
MIIBkTCCATagAwIBAgIUa/06NKoo097AxM1kUHsYYiExuOcwCgYIKoZIzj0EAwIw
FDESMBAGA1UEAwwJMTI3LjAuMC4xMCAXDTI2MTIxNDA4NTI0OVoYDzIxMjYxMTIw
MDg1MjQ5WjAUMRIwEAYDVQQDDAkxMjcuMC4wLjEwWTATBgcqhkjOPQIBBggqhkjO
PQMBBwNCAASGX1by0PbLt9TXyZ/3c6vH3QuwkDsNMJ8NqIoWB5eVZN7HF2lUOmKj
JFj4+Yj9MiPhCRpAvECqmJUAPzcLBZD1o2QwYjAdBgNVHQ4EFgQUSdyKI82mdB49
CZrxblRhwMK9bwQwHwYDVR0jBBgwFoAUSdyKI82mdB49CZrxblRhwMK9bwQwDwYD
VR0TAQH/BAUwAwEB/zAPBgNVHREECDAGhwR/AAABMAoGCCqGSM49BAMCA0kAMEYC
IQDO1cx+Oqr6FglaS1HQjcHetGxhzm9DklrW3gaguCXeSwIhAMSbu7GRDac1YDbF
O64UpvaSeZ2D7quQ+LMjSHCWCFBO
-----END CERTIFICATE-----
-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgnWy2EPd4dxaw8HS3
d2V0d+2Kv576P1Vy3JcYl20tNCWhRANCAASGX1by0PbLt9TXyZ/3c6vH3QuwkDsN
MJ8NqIoWB5eVZN7HF2lUOmKjJFj4+Yj9MiPhCRpAvECqmJUAPzcLBZD1
-----END PRIVATE KEY-----
)";

// Takes one connection on 127.0.0.1, as a TLS server with `certificate`, or without one only to
// keep the first record the client sends: its hello.
class TlsServer {
public:
    explicit TlsServer(GTlsCertificate* certificate) : cancellable_(GObjectPtr<GCancellable>::adopt(g_cancellable_new())) {
        auto loopback = GObjectPtr<GInetAddress>::adopt(g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4));
        auto address = GObjectPtr<GSocketAddress>::adopt(g_inet_socket_address_new(loopback.get(), 0));
        listener_ = GObjectPtr<GSocketListener>::adopt(g_socket_listener_new());
        GSocketAddress* bound = nullptr;
        g_socket_listener_add_address(listener_.get(), address.get(), G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP,
                                      nullptr, &bound, nullptr);
        port_ = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(GObjectPtr<GSocketAddress>::adopt(bound).get()));
        thread_ = std::thread([this, certificate] {
            auto connection = GObjectPtr<GSocketConnection>::adopt(
                g_socket_listener_accept(listener_.get(), nullptr, cancellable_.get(), nullptr));
            if (!connection) return;
            if (!certificate) {
                GInputStream* in = g_io_stream_get_input_stream(G_IO_STREAM(connection.get()));
                char record[16 * 1024];
                gsize got = 0;
                // A record's length is in its bytes 3 and 4, after which its content follows.
                g_input_stream_read_all(in, record, 5, &got, cancellable_.get(), nullptr);
                const gsize length = got == 5 ? (static_cast<unsigned char>(record[3]) << 8 | static_cast<unsigned char>(record[4])) : 0;
                g_input_stream_read_all(in, record + 5, std::min<gsize>(length, sizeof record - 5), &got, cancellable_.get(), nullptr);
                hello_.assign(record, 5 + got);
                return;
            }
            auto tls = GObjectPtr<GIOStream>::adopt(g_tls_server_connection_new(G_IO_STREAM(connection.get()), certificate, nullptr));
            if (tls) g_tls_connection_handshake(G_TLS_CONNECTION(tls.get()), cancellable_.get(), nullptr);
        });
    }
    ~TlsServer() { finish(); }

    std::string url() const { return "https://127.0.0.1:" + std::to_string(port_) + "/latest.json"; }
    // Waits for the connection to end; a server that no client reached gives up.
    const std::string& hello() {
        finish();
        return hello_;
    }

private:
    void finish() {
        g_cancellable_cancel(cancellable_.get());
        if (thread_.joinable()) thread_.join();
    }

    GObjectPtr<GCancellable> cancellable_;
    GObjectPtr<GSocketListener> listener_;
    int port_ = 0;
    std::string hello_;
    std::thread thread_;
};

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

TEST(UpdaterTransferTest, RefusesACertificateNoAuthorityVouchesForAndOffersOnlyHttp1) {
    trellis::glib::GErrorPtr error;
    auto certificate = GObjectPtr<GTlsCertificate>::adopt(g_tls_certificate_new_from_pem(untrusted_pem, -1, error.out()));
    ASSERT_TRUE(certificate) << trellis::glib::to_error(error).message;
    TlsServer server(certificate.get());
    auto fetched = updater::fetch_document(server.url());
    ASSERT_FALSE(fetched);
    EXPECT_EQ(fetched.error().message, "the request to " + server.url() + " failed: Unacceptable TLS certificate");

    // The hello offers (ALPN) only HTTP/1.1, whose bodies the updater reads to the connection's end.
    TlsServer catcher(nullptr);
    EXPECT_FALSE(updater::fetch_document(catcher.url()));
    const std::string only_http1("\x00\x10\x00\x0b\x00\x09\x08http/1.1", 13);
    EXPECT_NE(catcher.hello().find(only_http1), std::string::npos);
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

TEST_F(UpdaterDownloadTest, GivesUpWhenTheServerTakesTooLongAndLeavesNothing) {
    using namespace std::chrono_literals;
    const std::string body(1000, 'b');
    const std::string answer = CannedHttpServer::ok(body);
    // Each sends its headers and one byte, then nothing for far longer than any limit here.
    CannedHttpServer document_server, download_server;
    document_server.serve({{"/document", answer}}, {{"/document", 1h}});
    download_server.serve({{"/silent", answer}}, {{"/silent", 1h}});

    auto document = updater::fetch_document(document_server.url("/document"), {.document_timeout = 300ms});
    ASSERT_FALSE(document);
    EXPECT_EQ(document.error().message, "the release document did not arrive within 300 ms");

    Seen seen;
    auto stalled = updater::download(download_server.url("/silent"), recorder(seen), {.stall_timeout = 300ms});
    ASSERT_FALSE(stalled);
    EXPECT_EQ(stalled.error().message, "the download stalled: nothing arrived for 300 ms");
    EXPECT_EQ(seen.events, (std::vector<std::string>{"Started", "Progress"}));
    EXPECT_TRUE(fs::is_empty(temp));
}

TEST_F(UpdaterDownloadTest, GivesUpADownloadSlowerThanTheFloorRateAfterItsGrace) {
    using namespace std::chrono_literals;
    CannedHttpServer server;
    // Both send a byte every 20 ms, 50 bytes a second.
    server.serve({{"/forty", CannedHttpServer::ok(std::string(40, 'b'))}, {"/drip", CannedHttpServer::ok(std::string(1000, 'b'))}},
                 {{"/forty", 20ms}, {"/drip", 20ms}});
    // Past the grace, the bound grows with what has arrived: at 25 bytes a second's floor, 50 keep
    // ahead of it to the end.
    Seen seen;
    EXPECT_TRUE(updater::download(server.url("/forty"), recorder(seen), {.download_grace = 300ms, .download_floor_rate = 25}));
    EXPECT_EQ(seen.progress_sum, 40u);
    // At 100 bytes a second's floor, 50 fall behind once the grace has gone: about 0.4 s in, never
    // the 20 s the whole body would take.
    auto slow = updater::download(server.url("/drip"), recorder(seen), {.download_grace = 300ms, .download_floor_rate = 100});
    ASSERT_FALSE(slow);
    EXPECT_TRUE(slow.error().message.starts_with("the download is too slow: ")) << slow.error().message;
    EXPECT_TRUE(slow.error().message.ends_with(", below the 100 bytes a second it must average after its first 300 ms"))
        << slow.error().message;
    EXPECT_TRUE(fs::is_empty(temp));
}

// At the end of the process every folder still held goes, except one released for a program
// that runs from it, and no new one is made. In a child process: the list is the process's own.
TEST_F(UpdaterDownloadTest, AtTheEndEveryFolderHeldGoesButAReleasedOne) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto end_of_process = [] {
        auto held = updater::PrivateFolder::create(), other = updater::PrivateFolder::create(),
             released = updater::PrivateFolder::create();
        const fs::path kept = released->path();
        released->release();
        updater::remove_private_folders();
        auto later = updater::PrivateFolder::create();
        const bool right = !fs::exists(held->path()) && !fs::exists(other->path()) && fs::exists(kept) && !later &&
                           later.error().message == "the updater has stopped: the host is ending";
        fs::remove_all(kept);
        std::exit(right ? 0 : 1);
    };
    EXPECT_EXIT(end_of_process(), testing::ExitedWithCode(0), "");
}

}  // namespace
