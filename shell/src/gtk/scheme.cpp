/*
 * Serves requests to the app's origin from the manifest's assets while keeping the decoding off
 * the main thread. serve counts the request, wraps it in a Job and runs decode on a GLib task
 * thread, which calls serve_asset and lowers the decoding count under the mutex. The task's
 * callback, decoded, runs in the main context that serve was called from. It lowers pending and
 * finishes the request with finish_request, unless the request's web view has gone. Jobs share
 * State, so it outlives the server while they run, and the destructor blocks until no decode still
 * reads the manifest.
 */
#include "scheme.hpp"

#include <condition_variable>
#include <mutex>
#include <string>

#include "asset_response.hpp"
#include "trellis/manifest.hpp"

namespace trellis::gtk {

struct AssetServer::State {
    // Borrowed; whoever constructs the server must keep the manifest alive.
    const AppManifest* manifest = nullptr;
    std::size_t pending = 0;  // main thread only
    std::mutex mutex;
    // Notified after each decode lowers its count; the destructor waits on it.
    std::condition_variable idle;
    std::size_t decoding = 0;  // behind the mutex
};

namespace {

using MessageHeadersPtr = glib::GPtr<SoupMessageHeaders, soup_message_headers_unref>;

// Moves the string to the heap and lets the GBytes delete it when its last reference goes, so the
// body is not copied again.
glib::GBytesPtr bytes_of(std::string body) {
    auto* owned = new std::string(std::move(body));
    return glib::GBytesPtr(g_bytes_new_with_free_func(
        owned->data(), owned->size(), [](gpointer data) { delete static_cast<std::string*>(data); }, owned));
}

// One request on its way: taken on the main thread, decoded on a task thread, finished or dropped
// on the main thread.
struct Job {
    // Runs on the main thread inside serve: it takes its own reference to the request and copies
    // the URL before any task thread touches the job.
    Job(std::shared_ptr<AssetServer::State> server, WebKitURISchemeRequest* taken)
        : state(std::move(server)),
          request(glib::GObjectPtr<WebKitURISchemeRequest>::ref(taken)),
          url(webkit_uri_scheme_request_get_uri(taken)) {
        // A weak reference lets the page be destroyed while the file decodes; has_view separates a
        // request that never had a view from one whose view has since gone.
        WebKitWebView* owner = webkit_uri_scheme_request_get_web_view(taken);
        has_view = owner != nullptr;
        g_weak_ref_init(&view, owner);
    }
    ~Job() { g_weak_ref_clear(&view); }
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;

    std::shared_ptr<AssetServer::State> state;
    glib::GObjectPtr<WebKitURISchemeRequest> request;  // released on the main thread
    std::string url;
    bool has_view = false;
    GWeakRef view;
    // Written by decode on the task thread, then read by decoded on the main thread once the task
    // has returned.
    protocol::AssetResponse response;
};

void decode(GTask* task, gpointer, gpointer data, GCancellable*) {
    auto& job = *static_cast<Job*>(data);
    auto& state = *job.state;
    // Reads the manifest, which is why the destructor waits for decoding to reach zero.
    job.response = protocol::serve_asset(state.manifest->assets, state.manifest->page_policy, job.url);
    {
        // Lowered under the lock before notifying, so the destructor's predicate sees the new
        // count.
        std::lock_guard lock(state.mutex);
        --state.decoding;
    }
    state.idle.notify_all();
    g_task_return_boolean(task, TRUE);
}

void decoded(GObject*, GAsyncResult* result, gpointer) {
    auto& job = *static_cast<Job*>(g_task_get_task_data(G_TASK(result)));
    // Lowered before the view check, so a dropped request leaves pending too.
    --job.state->pending;
    // Moved out so the request's reference is released when this function returns, on the main
    // thread, whether it is finished or dropped.
    auto request = std::move(job.request);
    // g_weak_ref_get returns a new reference or null; adopting it releases that reference at once,
    // so this only asks whether the view still lives.
    if (job.has_view && !glib::GObjectPtr<GObject>::adopt(static_cast<GObject*>(g_weak_ref_get(&job.view))))
        return;  // the page is gone: nobody waits for the answer
    auto& response = job.response;
    finish_request(request.get(), response.status, response.content_type, response.policy,
                   bytes_of(std::move(response.body)));
}

}  // namespace

AssetServer::AssetServer(const AppManifest& manifest) : state_(std::make_shared<State>()) {
    state_->manifest = &manifest;
}

AssetServer::~AssetServer() {
    std::unique_lock lock(state_->mutex);
    // Blocks until no decode runs; jobs that are decoded but not yet delivered keep State alive
    // through their own shared_ptr.
    state_->idle.wait(lock, [this] { return state_->decoding == 0; });
}

void AssetServer::serve(WebKitURISchemeRequest* request) {
    {
        std::lock_guard lock(state_->mutex);
        // Counted before the task starts, so the decode cannot lower the count before it has been
        // raised.
        ++state_->decoding;
    }
    ++state_->pending;
    auto task = glib::GObjectPtr<GTask>::adopt(g_task_new(nullptr, nullptr, decoded, nullptr));
    // The task owns the Job and deletes it when the task itself is freed.
    g_task_set_task_data(task.get(), new Job(state_, request), [](gpointer job) { delete static_cast<Job*>(job); });
    g_task_run_in_thread(task.get(), decode);
}

std::size_t AssetServer::pending() const { return state_->pending; }

void finish_request(WebKitURISchemeRequest* request, int status, std::string_view content_type,
                    const std::optional<std::string_view>& policy, glib::GBytesPtr body) {
    const auto length = static_cast<gint64>(g_bytes_get_size(body.get()));
    auto stream = glib::GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(body.get()));
    auto response =
        glib::GObjectPtr<WebKitURISchemeResponse>::adopt(webkit_uri_scheme_response_new(stream.get(), length));
    webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(status), nullptr);
    const std::string type(content_type);
    webkit_uri_scheme_response_set_content_type(response.get(), type.c_str());
    // The engine keeps the type above for itself; a page's fetch() reads only the headers.
    MessageHeadersPtr headers(soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE));
    soup_message_headers_append(headers.get(), "Content-Type", type.c_str());
    if (policy) soup_message_headers_append(headers.get(), "Content-Security-Policy", std::string(*policy).c_str());
    // The response takes ownership of the headers, hence release rather than get.
    webkit_uri_scheme_response_set_http_headers(response.get(), headers.release());
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace trellis::gtk
