#include "bridge.hpp"

#include <deque>
#include <memory>

#include "trellis/backend.hpp"
#include "trellis/glib/handle.hpp"

namespace trellis::gtk {
namespace {

using glib::GPtr;
using glib::GTextPtr;
using ScriptReplyPtr = GPtr<WebKitScriptMessageReply, webkit_script_message_reply_unref>;

// A message's pending reply. WebKit settles the page's promise when the reply is released, so an
// answer must be given, or the reply released, on the main thread.
class ScriptReply final : public PageReply {
public:
    explicit ScriptReply(WebKitScriptMessageReply* reply) : reply_(webkit_script_message_reply_ref(reply)) {}

    ~ScriptReply() override {
        if (g_main_context_is_owner(g_main_context_default())) return;
        g_idle_add_full(G_PRIORITY_DEFAULT, [](gpointer) { return G_SOURCE_REMOVE; }, new ScriptReplyPtr(std::move(reply_)),
                        [](gpointer reply) { delete static_cast<ScriptReplyPtr*>(reply); });
    }

    void resolve(const std::string& json) override { answer(json.c_str()); }

    void reject(const std::string& json) override { answer((rejection_mark + json).c_str()); }

private:
    void answer(const char* text) { webkit_script_message_reply_return_error_message(reply_.get(), text); }

    ScriptReplyPtr reply_;
};

struct BridgedView {
    BackendHost& host;
    const std::uint64_t webview;
    // Replies of dropped messages are held, so that nothing settles the sender's promise, up to a
    // bound, so that a page cannot make the host hold them without end.
    std::deque<std::shared_ptr<ScriptReply>> unanswered;
    static constexpr std::size_t max_unanswered = 64;
};

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
    auto& view = *static_cast<BridgedView*>(data);
    auto pending = std::make_shared<ScriptReply>(reply);
    // Anything but text carries no key and is dropped.
    GTextPtr text(jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr);
    if (!view.host.message(view.webview, text ? std::string_view(text.get()) : std::string_view(), pending)) {
        view.unanswered.push_back(std::move(pending));
        if (view.unanswered.size() > BridgedView::max_unanswered) view.unanswered.pop_front();
    }
    return TRUE;
}

// The document is judged by the web view's own committed address, never by what the page says.
void on_load_changed(WebKitWebView* web_view, WebKitLoadEvent event, gpointer data) {
    if (event != WEBKIT_LOAD_COMMITTED) return;
    auto& view = *static_cast<BridgedView*>(data);
    const char* uri = webkit_web_view_get_uri(web_view);
    view.host.document_committed(view.webview, uri ? uri : "");
    view.unanswered.clear();
}

void on_destroy(GtkWidget*, gpointer data) {
    auto& view = *static_cast<BridgedView*>(data);
    view.host.webview_removed(view.webview);
    view.unanswered.clear();
}

}  // namespace

std::uint64_t connect_bridge(BackendHost& host, WebKitWebView* web_view, std::string window_label,
                             std::string webview_label) {
    WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(web_view);
    // Only the app's own pages get the script, and with it the key.
    const std::string own_origin = std::string(app_origin) + "/*";
    const char* const own_pages[] = {own_origin.c_str(), nullptr};
    const std::string script = host.bridge_script();
    GPtr<WebKitUserScript, webkit_user_script_unref> user_script(
        webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, own_pages, nullptr));
    webkit_user_content_manager_add_script(content, user_script.get());

    // The state lives with the content manager, which outlives the web view and its signals.
    auto* view = new BridgedView{.host = host,
                                 .webview = host.webview_added(std::move(window_label), std::move(webview_label))};
    g_object_set_data_full(G_OBJECT(content), "trellis-bridge", view,
                           [](gpointer state) { delete static_cast<BridgedView*>(state); });
    std::string signal = std::string("script-message-with-reply-received::") + message_handler;
    g_signal_connect(content, signal.c_str(), G_CALLBACK(on_message), view);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, message_handler, nullptr);
    g_signal_connect(web_view, "load-changed", G_CALLBACK(on_load_changed), view);
    g_signal_connect(web_view, "destroy", G_CALLBACK(on_destroy), view);
    return view->webview;
}

void push_to_page(WebKitWebView* view, std::string_view body, const PagePush& push) {
    GVariantBuilder args;
    g_variant_builder_init(&args, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&args, "{sv}", "id", g_variant_new_uint32(push.callback));
    if (push.kind == PagePush::Kind::RunCallback)
        g_variant_builder_add(&args, "{sv}", "payload", g_variant_new_string(push.payload.c_str()));
    // WebKit does not sink the floating arguments: own them, or every push leaks them.
    glib::GVariantPtr arguments(g_variant_ref_sink(g_variant_builder_end(&args)));
    webkit_web_view_call_async_javascript_function(view, body.data(), static_cast<gssize>(body.size()),
                                                   arguments.get(), nullptr, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace trellis::gtk
