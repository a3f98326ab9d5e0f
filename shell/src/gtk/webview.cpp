/*
 * Builds a web view from a window's configuration, adds page scripts to it and loads its start
 * address. create_web_view gives each view its own content manager, and add_page_scripts later
 * fills it. load_page sends an address without a scheme to the app's own origin and loads any
 * other address as written.
 */
#include "webview.hpp"

#include "colour.hpp"
#include "scheme.hpp"
#include "trellis/glib/handle.hpp"

namespace trellis::gtk {

WebKitWebView* create_web_view(WebKitWebContext* context, const WindowConfig& config) {
    // The view takes its own reference to the manager, so this one can be released when the
    // function returns.
    auto content = glib::GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
    auto* view = WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content.get(), nullptr));
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    // Scripts run unless they are configured off; developer extras stay off unless devtools is
    // set.
    webkit_settings_set_enable_javascript(settings, !config.javascript_disabled);
    webkit_settings_set_enable_developer_extras(settings, config.devtools.value_or(false));
    // A page restored from the cache by Back or Forward would believe in listeners that the
    // host dropped when it left.
    webkit_settings_set_enable_page_cache(settings, FALSE);
    if (config.user_agent) webkit_settings_set_user_agent(settings, config.user_agent->c_str());
    if (config.background_color) {
        const GdkRGBA rgba = gdk_colour(*config.background_color);
        webkit_web_view_set_background_color(view, &rgba);
    }
    return view;
}

void add_page_scripts(WebKitWebView* view, const std::vector<std::string>& scripts) {
    WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
    for (const auto& script : scripts) {
        // No allow or block list is given, so these scripts run in the top frame of any page,
        // whatever its origin.
        glib::GPtr<WebKitUserScript, webkit_user_script_unref> user_script(
            webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
        webkit_user_content_manager_add_script(content, user_script.get());
    }
}

bool opens_app_page(const std::string& url) { return url.find("://") == std::string::npos; }

void load_page(WebKitWebView* view, const std::string& url) {
    if (!opens_app_page(url)) {
        webkit_web_view_load_uri(view, url.c_str());
        return;
    }
    // A leading slash is dropped, so "/index.html" and "index.html" both load app_origin +
    // "/index.html".
    const std::string own = std::string(app_origin) + "/" + (url.starts_with("/") ? url.substr(1) : url);
    webkit_web_view_load_uri(view, own.c_str());
}

}  // namespace trellis::gtk
