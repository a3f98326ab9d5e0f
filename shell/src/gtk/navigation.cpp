#include "navigation.hpp"

#include <string>

#include "trellis/navigation.hpp"
#include "scheme.hpp"
#include "trellis/backend.hpp"
#include "trellis/log.hpp"

namespace trellis::gtk {
namespace {

// The address without its query and fragment, which may hold what is nobody else's business.
void log_refusal(const std::string& url) {
    log::warn("trellis", "a window's page was kept from leaving the app for " + url.substr(0, url.find_first_of("?#")));
}

gboolean on_navigation(WebKitNavigationPolicyDecision* decision, BackendHost& host) {
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(decision);
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const std::string url = uri ? uri : "";
    switch (judge_navigation(url, app_origin)) {
    case NavigationVerdict::Stay:
    case NavigationVerdict::FrameOnly:
        webkit_policy_decision_use(WEBKIT_POLICY_DECISION(decision));
        return TRUE;
    case NavigationVerdict::HandOff:
        webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
        host.open_elsewhere(url);
        return TRUE;
    case NavigationVerdict::Refuse:
        log_refusal(url);
        break;
    }
    webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
    return TRUE;
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
    switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
        return on_navigation(WEBKIT_NAVIGATION_POLICY_DECISION(decision), *static_cast<BackendHost*>(data));
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
        webkit_policy_decision_ignore(decision);
        return TRUE;
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
        // What only a frame may load is kept out of the top here, where WebKit says which it is.
        auto* answer = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        if (!webkit_response_policy_decision_is_main_frame_main_resource(answer)) return FALSE;
        const char* uri = webkit_uri_response_get_uri(webkit_response_policy_decision_get_response(answer));
        if (uri && keeps_top(uri, app_origin)) return FALSE;
        log_refusal(uri ? uri : "");
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    }
    return FALSE;
}

// The app's address the top last showed, where a top that left is brought back to.
struct TopPage {
    std::string last_app_address;
};

void on_uri_changed(WebKitWebView* view, GParamSpec*, gpointer data) {
    const char* uri = webkit_web_view_get_uri(view);
    if (uri && keeps_top(uri, app_origin)) static_cast<TopPage*>(data)->last_app_address = uri;
}

// An about: document is loaded without an answer to judge, and WebKit does not say whether its
// navigation is the top's or a frame's, so what the top shows is judged again once it commits.
// The app's page it replaced is gone by then: the window goes back to that address.
void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    if (event != WEBKIT_LOAD_COMMITTED) return;
    const char* uri = webkit_web_view_get_uri(view);
    if (uri && keeps_top(uri, app_origin)) return;
    const std::string& back = static_cast<TopPage*>(data)->last_app_address;
    // The window's very first document has no page of the app to go back to.
    if (back.empty()) return;
    log_refusal(uri ? uri : "");
    webkit_web_view_load_uri(view, back.c_str());
}

}  // namespace

void keep_to_app_pages(BackendHost& host, WebKitWebView* view) {
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), &host);
    auto* top = new TopPage;
    g_object_set_data_full(G_OBJECT(view), "trellis-top-page", top,
                           [](gpointer state) { delete static_cast<TopPage*>(state); });
    g_signal_connect(view, "notify::uri", G_CALLBACK(on_uri_changed), top);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), top);
}

}  // namespace trellis::gtk
