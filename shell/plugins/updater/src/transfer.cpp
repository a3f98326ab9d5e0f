#include "trellis/plugins/updater/transfer.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "curl_library.hpp"
#include "trellis/plugins/updater/transport.hpp"
#include "trellis/url.hpp"

namespace trellis::plugins::updater {
namespace {

struct CurlDeleter {
    const CurlLibrary* curl;
    void operator()(CURL* handle) const { curl->easy_cleanup(handle); }
    void operator()(curl_slist* list) const { curl->slist_free_all(list); }
};
template <class T>
using CurlPtr = std::unique_ptr<T, CurlDeleter>;

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Receives the body of the final answer, after the redirects.
class Sink {
public:
    virtual ~Sink() = default;
    virtual Result<void> start(std::optional<std::uint64_t> announced) = 0;
    virtual Result<void> write(const char* data, std::size_t size) = 0;
};

// One request and its answers, with what the callbacks learnt on the way.
struct Exchange {
    const CurlLibrary& curl;
    CURL* handle;
    Sink& sink;
    std::optional<std::uint64_t> announced;
    bool in_body = false;
    std::optional<Error> failure;

    void fail(Error error) {
        if (!failure) failure = std::move(error);
    }
};

std::size_t on_header(char* data, std::size_t, std::size_t size, void* user) {
    auto& exchange = *static_cast<Exchange*>(user);
    std::string_view line(data, size);
    if (line.starts_with("HTTP/")) {
        exchange.announced.reset();
        exchange.in_body = false;
        return size;
    }
    if (line == "\r\n" || line == "\n") {
        long status = 0;
        exchange.curl.easy_getinfo(exchange.handle, CURLINFO_RESPONSE_CODE, &status);
        if (status < 200 || status >= 300) return size;
        exchange.in_body = true;
        if (auto started = exchange.sink.start(exchange.announced); !started) {
            exchange.fail(started.error());
            return 0;
        }
        return size;
    }
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || lower(std::string(line.substr(0, colon))) != "content-length") return size;
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && std::isspace(static_cast<unsigned char>(value.back()))) value.remove_suffix(1);
    std::uint64_t length = 0;
    auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), length);
    if (error != std::errc() || end != value.data() + value.size() || value.empty() ||
        (exchange.announced && *exchange.announced != length)) {
        exchange.fail(Error{"the server announced an unreadable length"});
        return 0;
    }
    exchange.announced = length;
    return size;
}

std::size_t on_body(char* data, std::size_t, std::size_t size, void* user) {
    auto& exchange = *static_cast<Exchange*>(user);
    if (!exchange.in_body) return size;  // the body of a redirect
    if (auto written = exchange.sink.write(data, size); !written) {
        exchange.fail(written.error());
        return 0;
    }
    return size;
}

enum class Kind { Document, Download };

// Runs the request, following redirects one at a time so that each address is checked.
Result<void> perform(std::string url, Kind kind, Sink& sink, const TransferLimits& limits) {
    auto library = curl_library();
    if (!library) return library.error();
    const CurlLibrary& curl = **library;
    CurlPtr<CURL> request(curl.easy_init(), {&curl});
    if (!request) return Error{"the updater could not start a request"};
    CurlPtr<curl_slist> headers(curl.slist_append(nullptr, "Connection: close"), {&curl});
    char error_text[CURL_ERROR_SIZE] = {};
    CURL* handle = request.get();
    Exchange exchange{curl, handle, sink};
    curl.easy_setopt(handle, CURLOPT_PROTOCOLS_STR, plain_http_to_loopback_allowed() ? "http,https" : "https");
    curl.easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    curl.easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl.easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    curl.easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl.easy_setopt(handle, CURLOPT_ERRORBUFFER, error_text);
    curl.easy_setopt(handle, CURLOPT_USERAGENT, "trellis-updater");
    curl.easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, static_cast<long>(limits.connect_timeout.count()));
    // The body is read to the end of the connection and held against the announced length, so a
    // longer body is seen rather than cut to the announced size.
    curl.easy_setopt(handle, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    curl.easy_setopt(handle, CURLOPT_IGNORE_CONTENT_LENGTH, 1L);
    curl.easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
    curl.easy_setopt(handle, CURLOPT_HEADERFUNCTION, on_header);
    curl.easy_setopt(handle, CURLOPT_HEADERDATA, &exchange);
    curl.easy_setopt(handle, CURLOPT_WRITEFUNCTION, on_body);
    curl.easy_setopt(handle, CURLOPT_WRITEDATA, &exchange);
    if (kind == Kind::Document) {
        curl.easy_setopt(handle, CURLOPT_TIMEOUT, static_cast<long>(limits.document_timeout.count()));
        curl.easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, nullptr);
    } else {
        curl.easy_setopt(handle, CURLOPT_BUFFERSIZE, 128L * 1024);
        curl.easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl.easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.stall_timeout.count()));
    }

    for (int hop = 0; hop <= limits.max_redirects; ++hop) {
        // curl fetches the address as the core's parser wrote it, so both read the same URL.
        auto allowed = check_url(url);
        if (!allowed) return allowed.error();
        curl.easy_setopt(handle, CURLOPT_URL, allowed->c_str());
        error_text[0] = '\0';
        CURLcode code = curl.easy_perform(handle);
        if (exchange.failure) return *exchange.failure;
        if (code != CURLE_OK)
            return Error{"the request to " + url + " failed: " + (error_text[0] ? error_text : curl.easy_strerror(code))};
        long status = 0;
        curl.easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
        if (status >= 200 && status < 300) return {};
        char* location = nullptr;
        curl.easy_getinfo(handle, CURLINFO_REDIRECT_URL, &location);
        if (status < 300 || status >= 400 || !location)
            return Error{url + " answered with HTTP status " + std::to_string(status)};
        url = location;
    }
    return Error{"the server redirected more than " + std::to_string(limits.max_redirects) + " times"};
}

class DocumentSink final : public Sink {
public:
    explicit DocumentSink(std::size_t limit) : limit_(limit) {}
    Result<void> start(std::optional<std::uint64_t> announced) override {
        if (announced && *announced > limit_) return too_large();
        return {};
    }
    Result<void> write(const char* data, std::size_t size) override {
        if (text.size() + size > limit_) return too_large();
        text.append(data, size);
        return {};
    }
    std::string text;

private:
    Error too_large() const {
        return Error{"the release document is larger than " + std::to_string(limit_) + " bytes"};
    }
    std::size_t limit_;
};

class FileSink final : public Sink {
public:
    FileSink(int fd, const DownloadEvents& events, std::uint64_t limit) : fd_(fd), events_(events), limit_(limit) {}

    Result<void> start(std::optional<std::uint64_t> announced) override {
        if (announced && *announced > limit_)
            return Error{"the download announces " + std::to_string(*announced) + " bytes, more than the limit of " +
                         std::to_string(limit_)};
        announced_ = announced;
        if (events_.started) events_.started(announced);
        return {};
    }

    Result<void> write(const char* data, std::size_t size) override {
        received_ += size;
        if (announced_ && received_ > *announced_)
            return Error{"the download is larger than the " + std::to_string(*announced_) + " bytes it announced"};
        if (received_ > limit_) return Error{"the download is larger than the limit of " + std::to_string(limit_) + " bytes"};
        for (std::size_t done = 0; done < size;) {
            ssize_t wrote = ::write(fd_, data + done, size - done);
            if (wrote < 0 && errno == EINTR) continue;
            if (wrote < 0) return Error{std::string("the download could not be written: ") + std::strerror(errno)};
            done += static_cast<std::size_t>(wrote);
        }
        if (events_.progress) events_.progress(size);
        return {};
    }

    Result<void> check_complete() const {
        if (announced_ && received_ < *announced_)
            return Error{"the download was cut short: " + std::to_string(received_) + " of " +
                         std::to_string(*announced_) + " bytes arrived"};
        return {};
    }
    std::uint64_t received() const { return received_; }

private:
    int fd_;
    const DownloadEvents& events_;
    std::uint64_t limit_;
    std::optional<std::uint64_t> announced_;
    std::uint64_t received_ = 0;
};

}  // namespace

Result<std::string> check_url(std::string_view url) {
    const std::string text(url);
    auto parsed = parse_url(url);
    if (!parsed) return Error{"the address \"" + text + "\" is not a valid URL"};
    if (parsed->scheme() == "https") return parsed->href();
    if (parsed->scheme() == "http" && plain_http_to_loopback_allowed() && parsed->hostname() == "127.0.0.1")
        return parsed->href();
    return Error{"the updater fetches only over HTTPS, not from \"" + text + "\""};
}

Result<std::string> fetch_document(const std::string& url, const TransferLimits& limits) {
    DocumentSink sink(limits.max_document_bytes);
    if (auto done = perform(url, Kind::Document, sink, limits); !done) return done.error();
    return std::move(sink.text);
}

Result<PrivateFolder> PrivateFolder::create() {
    std::error_code error;
    std::filesystem::path base = std::filesystem::temp_directory_path(error);
    if (error) return Error{"no folder for temporary files: " + error.message()};
    std::string name = (base / "trellis-update-XXXXXX").string();
    if (!::mkdtemp(name.data())) return Error{"the download folder could not be made: " + std::string(std::strerror(errno))};
    return PrivateFolder(name);
}

PrivateFolder::~PrivateFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

Result<DownloadedFile> download(const std::string& url, const DownloadEvents& events, const TransferLimits& limits) {
    auto folder = PrivateFolder::create();
    if (!folder) return folder.error();
    std::filesystem::path file = folder->path() / "installer";
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return Error{"the download file could not be made: " + std::string(std::strerror(errno))};
    FileSink sink(fd, events, limits.max_download_bytes);
    auto done = perform(url, Kind::Download, sink, limits);
    bool closed = ::close(fd) == 0;
    if (!done) return done.error();
    if (auto complete = sink.check_complete(); !complete) return complete.error();
    if (!closed) return Error{"the download could not be written: " + std::string(std::strerror(errno))};
    if (events.finished) events.finished();
    return DownloadedFile{std::move(*folder), std::move(file), sink.received()};
}

}  // namespace trellis::plugins::updater
