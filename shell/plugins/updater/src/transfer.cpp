/*
 * Fetches a URL over HTTPS with libsoup, either as a size-capped document in memory or as a
 * download streamed to a file, on a main context private to the calling thread. Transfer follows
 * redirects itself, checking every address with check_url, and sends each request on its own
 * HTTP/1.1 connection with the body read to the connection's end, then passes the final body to a
 * Sink. One Alarm enforces the time limits: a fixed timeout for documents, and for downloads the
 * earlier of a stall deadline and an average-rate deadline. When it fires it records the reason
 * and cancels the current request, whose failure then reports that reason.
 */
#include "trellis/plugins/updater/transfer.hpp"

#include <fcntl.h>
#include <libsoup/soup.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "announced_length.hpp"
#include "http1_only.hpp"
#include "trellis/glib/error.hpp"
#include "trellis/glib/handle.hpp"
#include "trellis/plugins/updater/transport.hpp"
#include "trellis/url.hpp"

namespace trellis::plugins::updater {
namespace {

using glib::GErrorPtr;
using glib::GObjectPtr;
using ContextPtr = glib::GPtr<GMainContext, g_main_context_unref>;
using SourcePtr = glib::GPtr<GSource, g_source_unref>;
using UriPtr = glib::GPtr<GUri, g_uri_unref>;

// Receives the body of the final answer, after the redirects.
class Sink {
public:
    virtual ~Sink() = default;
    // Called once, with the announced length, before any write; an error here stops the transfer
    // before the body is read.
    virtual Result<void> start(std::optional<std::uint64_t> announced) = 0;
    virtual Result<void> write(const char* data, std::size_t size) = 0;
};

// Picks the time-limit rule and the read buffer's size.
enum class Kind { Document, Download };

// A main context of the calling thread's own for one transfer: libsoup's asynchronous calls
// complete on it, so the requests, their time limits and the sink all stay on this thread.
class ThreadContext {
public:
    // As the thread's default context it receives the completions of libsoup calls made on this
    // thread.
    ThreadContext() : context_(g_main_context_new()) { g_main_context_push_thread_default(context_.get()); }
    ~ThreadContext() {
        // Lets libsoup finish closing what it still holds before the context goes.
        while (g_main_context_iteration(context_.get(), FALSE)) {
        }
        g_main_context_pop_thread_default(context_.get());
    }
    ThreadContext(const ThreadContext&) = delete;
    ThreadContext& operator=(const ThreadContext&) = delete;

    GMainContext* get() const { return context_.get(); }

    // Starts an asynchronous call, `start(callback, data)`, and runs the context until the call
    // has completed (a cancelled call completes too); gives the call's result.
    template <class Start>
    GObjectPtr<GAsyncResult> await(Start start) {
        GObjectPtr<GAsyncResult> result;
        // A lambda without captures becomes a plain function pointer through the unary plus, as
        // GAsyncReadyCallback needs; it stores its own reference to the result.
        start(+[](GObject*, GAsyncResult* done, gpointer data) {
            *static_cast<GObjectPtr<GAsyncResult>*>(data) = GObjectPtr<GAsyncResult>::ref(done);
        }, &result);
        while (!result) g_main_context_iteration(context_.get(), TRUE);
        return result;
    }

private:
    ContextPtr context_;
};

// A source that runs its callback once the monotonic clock reaches the time it was last set to.
class Alarm {
public:
    // The source has no prepare or check function, so it becomes ready only through its ready
    // time.
    Alarm(GMainContext* context, GSourceFunc callback, gpointer data) : source_(g_source_new(&funcs, sizeof(GSource))) {
        g_source_set_callback(source_.get(), callback, data, nullptr);
        g_source_attach(source_.get(), context);
    }
    // Destroying detaches the source from its context; SourcePtr then drops the last reference.
    ~Alarm() { g_source_destroy(source_.get()); }
    Alarm(const Alarm&) = delete;
    Alarm& operator=(const Alarm&) = delete;

    // In g_get_monotonic_time's microseconds; -1: never.
    void set(gint64 when) { g_source_set_ready_time(source_.get(), when); }

private:
    // The callback's return decides whether the source stays attached; on_time_up keeps it and
    // disarms it instead.
    static gboolean dispatch(GSource*, GSourceFunc callback, gpointer data) { return callback(data); }
    static inline GSourceFuncs funcs = {nullptr, nullptr, &Alarm::dispatch, nullptr, nullptr, nullptr};
    SourcePtr source_;
};

gint64 microseconds(std::chrono::milliseconds duration) { return std::chrono::microseconds(duration).count(); }

std::string duration_text(std::chrono::milliseconds duration) {
    // 30000 ms gives "30 s" and 1500 ms gives "1500 ms".
    if (duration.count() % 1000 == 0) return std::to_string(duration.count() / 1000) + " s";
    return std::to_string(duration.count()) + " ms";
}

// One request that libsoup has answered: its message and the stream of the answer's body.
struct Answer {
    GObjectPtr<GCancellable> cancellable;
    GObjectPtr<SoupMessage> message;
    GObjectPtr<GInputStream> body;

    Answer() = default;
    Answer(Answer&&) = default;
    Answer& operator=(Answer&&) = default;
    ~Answer() {
        // A body left unread is given up rather than read to its end when the stream closes.
        if (cancellable) g_cancellable_cancel(cancellable.get());
    }
};

// The requests of one transfer, following redirects one at a time so that each address is
// checked, and the body of the final answer into the sink, within the transfer's time limits.
class Transfer {
public:
    // Members are built in declaration order, so context_ is the thread's default before session_
    // exists and before alarm_ attaches to it; limits_ refers to the caller's limits, which
    // perform keeps alive for the whole run.
    Transfer(Kind kind, Sink& sink, const TransferLimits& limits)
        : kind_(kind),
          sink_(sink),
          limits_(limits),
          session_(GObjectPtr<SoupSession>::adopt(soup_session_new_with_options("user-agent", "trellis-updater", nullptr))),
          alarm_(context_.get(), &Transfer::on_time_up, this),
          start_(g_get_monotonic_time()),
          last_data_(start_) {
        // The bytes as the server sent them: no content coding is asked for or undone.
        soup_session_remove_feature_by_type(session_.get(), SOUP_TYPE_CONTENT_DECODER);
        // Armed once here, so the time limit covers every request, redirects included.
        alarm_.set(deadline());
    }

    Result<void> run(std::string url) {
        // With max_redirects of 2 at most three requests are made, at hops 0, 1 and 2; a third
        // redirect ends the loop with the error below.
        for (int hop = 0; hop <= limits_.max_redirects; ++hop) {
            // libsoup fetches the address as the core's parser wrote it, so both read the same URL.
            auto allowed = check_url(url);
            if (!allowed) return allowed.error();
            auto answer = send(url, *allowed);
            if (!answer) return answer.error();
            SoupMessage* message = answer->message.get();
            const guint status = soup_message_get_status(message);
            // Only a successful answer's body is read; a redirect's body is given up when its
            // Answer is destroyed.
            if (SOUP_STATUS_IS_SUCCESSFUL(status)) return receive(url, *answer);
            const char* location = soup_message_headers_get_one(soup_message_get_response_headers(message), "Location");
            // Any other status, or a redirect without a Location, ends the transfer.
            if (!SOUP_STATUS_IS_REDIRECTION(status) || !location)
                return Error{url + " answered with HTTP status " + std::to_string(status)};
            // Resolved against the checked address, and checked itself at the top of the next hop.
            url = resolve(*allowed, location);
        }
        return Error{"the server redirected more than " + std::to_string(limits_.max_redirects) + " times"};
    }

private:
    // The address a redirect names, resolved against the one that answered; kept as written
    // when it cannot be, for the check to refuse.
    static std::string resolve(const std::string& base, const char* location) {
        glib::GTextPtr resolved(g_uri_resolve_relative(base.c_str(), location,
                                                       GUriFlags(G_URI_FLAGS_ENCODED | G_URI_FLAGS_PARSE_RELAXED), nullptr));
        return resolved ? resolved.get() : location;
    }

    Result<Answer> send(const std::string& url, const std::string& address) {
        GErrorPtr error;
        UriPtr uri(g_uri_parse(address.c_str(), GUriFlags(SOUP_HTTP_URI_FLAGS), error.out()));
        if (!uri) return Error{"the address \"" + url + "\" cannot be fetched: " + glib::to_error(error).message};
        Answer answer;
        answer.cancellable = GObjectPtr<GCancellable>::adopt(g_cancellable_new());
        answer.message = GObjectPtr<SoupMessage>::adopt(soup_message_new_from_uri(SOUP_METHOD_GET, uri.get()));
        SoupMessage* message = answer.message.get();
        // libsoup hands each redirect back instead of following it, so run can check every target.
        soup_message_add_flags(message, SOUP_MESSAGE_NO_REDIRECT);
        // One request per connection, whose end ends the body.
        soup_message_headers_replace(soup_message_get_request_headers(message), "Connection", "close");
        read_body_to_connection_end(message);
        offer_only_http1(message);
        // Held so on_time_up can cancel whichever request is current; replaced at each hop.
        current_ = GObjectPtr<GCancellable>::ref(answer.cancellable.get());
        auto sent = context_.await([&](GAsyncReadyCallback done, gpointer data) {
            soup_session_send_async(session_.get(), message, G_PRIORITY_DEFAULT, current_.get(), done, data);
        });
        answer.body = GObjectPtr<GInputStream>::adopt(soup_session_send_finish(session_.get(), sent.get(), error.out()));
        // On failure, failure() reports the timeout instead when the alarm caused it.
        if (!answer.body) return failure(url, error);
        return answer;
    }

    Result<void> receive(const std::string& url, Answer& answer) {
        // An unreadable or conflicting announcement fails here, before the sink is started.
        auto announced = announced_length(answer.message.get());
        if (!announced) return announced.error();
        if (auto started = sink_.start(*announced); !started) return started.error();
        // 128 KiB reads for downloads, 16 KiB for documents.
        std::vector<char> buffer(kind_ == Kind::Download ? 128 * 1024 : 16 * 1024);
        GInputStream* body = answer.body.get();
        while (true) {
            auto read = context_.await([&](GAsyncReadyCallback done, gpointer data) {
                g_input_stream_read_async(body, buffer.data(), buffer.size(), G_PRIORITY_DEFAULT, current_.get(), done, data);
            });
            GErrorPtr error;
            const gssize got = g_input_stream_read_finish(body, read.get(), error.out());
            if (got < 0) return failure(url, error);
            // A read of zero bytes is the connection's end, which ends the body.
            if (got == 0) return {};
            // Each chunk moves the stall and rate deadlines, so the alarm is re-armed; a
            // document's deadline stays where it was.
            last_data_ = g_get_monotonic_time();
            received_ += static_cast<std::uint64_t>(got);
            alarm_.set(deadline());
            if (auto written = sink_.write(buffer.data(), static_cast<std::size_t>(got)); !written) return written.error();
        }
    }

    Error failure(const std::string& url, const GErrorPtr& error) const {
        // When the alarm has fired, the cancellation's error gives way to the reason recorded
        // then.
        if (late_) return *late_;
        return Error{"the request to " + url + " failed: " + glib::to_error(error).message};
    }

    // When the transfer runs out of time, given what has arrived so far.
    gint64 deadline() const {
        if (kind_ == Kind::Document) return start_ + microseconds(limits_.document_timeout);
        return std::min(stall_deadline(), floor_deadline());
    }
    gint64 stall_deadline() const { return last_data_ + microseconds(limits_.stall_timeout); }
    // The grace, plus one second for every floor rate's worth of bytes received.
    gint64 floor_deadline() const {
        // A rate of zero is treated as one byte a second to avoid dividing by zero.
        const auto rate = std::max<std::uint64_t>(limits_.download_floor_rate, 1);
        // Whole seconds and the remainder are converted apart so the product stays small: at a
        // rate of 1000 and 2500 bytes, 2 × 1,000,000 + 500 × 1,000,000 / 1000 is 2,500,000 µs, 2.5
        // s earned.
        const std::uint64_t earned = received_ / rate * 1'000'000 + received_ % rate * 1'000'000 / rate;
        return start_ + microseconds(limits_.download_grace) + static_cast<gint64>(earned);
    }

    Error lateness() const {
        if (kind_ == Kind::Document)
            return Error{"the release document did not arrive within " + duration_text(limits_.document_timeout)};
        // The reason follows whichever deadline came first; a tie is reported as a stall.
        if (stall_deadline() <= floor_deadline())
            return Error{"the download stalled: nothing arrived for " + duration_text(limits_.stall_timeout)};
        char elapsed[32];
        std::snprintf(elapsed, sizeof elapsed, "%.1f s", (g_get_monotonic_time() - start_) / 1e6);
        return Error{"the download is too slow: " + std::to_string(received_) + " bytes in " + elapsed +
                     ", below the " + std::to_string(limits_.download_floor_rate) +
                     " bytes a second it must average after its first " + duration_text(limits_.download_grace)};
    }

    static gboolean on_time_up(gpointer self) {
        auto& transfer = *static_cast<Transfer*>(self);
        // Disarmed before the reason is stored and the request cancelled, so it fires at most once
        // and failure() already sees the reason.
        transfer.alarm_.set(-1);
        transfer.late_ = transfer.lateness();
        if (transfer.current_) g_cancellable_cancel(transfer.current_.get());
        return G_SOURCE_CONTINUE;
    }

    const Kind kind_;
    Sink& sink_;
    const TransferLimits& limits_;
    ThreadContext context_;
    GObjectPtr<SoupSession> session_;
    Alarm alarm_;
    const gint64 start_;
    gint64 last_data_;
    std::uint64_t received_ = 0;  // of the final answer's body
    GObjectPtr<GCancellable> current_;  // of the latest request
    std::optional<Error> late_;
};

Result<void> perform(const std::string& url, Kind kind, Sink& sink, const TransferLimits& limits) {
    // The temporary Transfer lives until run returns, which the alarm's pointer to it relies on.
    return Transfer(kind, sink, limits).run(url);
}

class DocumentSink final : public Sink {
public:
    explicit DocumentSink(std::size_t limit) : limit_(limit) {}
    Result<void> start(std::optional<std::uint64_t> announced) override {
        // An announced body over the limit is refused before any of it is read.
        if (announced && *announced > limit_) return too_large();
        return {};
    }
    Result<void> write(const char* data, std::size_t size) override {
        // Checked for each chunk, so the text never exceeds the limit, announced or not.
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
        // Kept for write and check_complete.
        announced_ = announced;
        if (events_.started) events_.started(announced);
        return {};
    }

    Result<void> write(const char* data, std::size_t size) override {
        // Counted before writing, so an oversized chunk never reaches the file: with 100 bytes
        // announced, chunks of 60 and 50 fail at 110.
        received_ += size;
        if (announced_ && received_ > *announced_)
            return Error{"the download is larger than the " + std::to_string(*announced_) + " bytes it announced"};
        if (received_ > limit_) return Error{"the download is larger than the limit of " + std::to_string(limit_) + " bytes"};
        // Loops over partial writes and retries interrupted ones.
        for (std::size_t done = 0; done < size;) {
            ssize_t wrote = ::write(fd_, data + done, size - done);
            if (wrote < 0 && errno == EINTR) continue;
            if (wrote < 0) return Error{std::string("the download could not be written: ") + std::strerror(errno)};
            done += static_cast<std::size_t>(wrote);
        }
        // Progress is told each chunk's size, not the running total.
        if (events_.progress) events_.progress(size);
        return {};
    }

    Result<void> check_complete() const {
        // Only a shorter body than announced fails here; without an announcement any length within
        // the limit passes.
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
    // The parser's href, not the input text, is what gets fetched.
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

Result<DownloadedFile> download(const std::string& url, const DownloadEvents& events, const TransferLimits& limits) {
    auto folder = PrivateFolder::create();
    if (!folder) return folder.error();
    std::filesystem::path file = folder->path() / "installer";
    // The file must be new and must not be a symbolic link; only its owner may read or write it.
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return Error{"the download file could not be made: " + std::string(std::strerror(errno))};
    FileSink sink(fd, events, limits.max_download_bytes);
    auto done = perform(url, Kind::Download, sink, limits);
    // Closed before any result is looked at, so the descriptor is closed on every path.
    bool closed = ::close(fd) == 0;
    // Returning an error destroys folder, which deletes it together with the partial file.
    if (!done) return done.error();
    if (auto complete = sink.check_complete(); !complete) return complete.error();
    if (!closed) return Error{"the download could not be written: " + std::string(std::strerror(errno))};
    if (events.finished) events.finished();
    // The folder moves into the result, so it and the file outlive this call.
    return DownloadedFile{std::move(*folder), std::move(file), sink.received()};
}

}  // namespace trellis::plugins::updater
