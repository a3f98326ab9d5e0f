#include "scheme.hpp"

#include <string>

#include "asset_response.hpp"
#include "trellis/manifest.hpp"

namespace trellis::gtk {
namespace {

using MessageHeadersPtr = glib::GPtr<SoupMessageHeaders, soup_message_headers_unref>;

glib::GBytesPtr bytes_of(std::string body) {
    auto* owned = new std::string(std::move(body));
    return glib::GBytesPtr(g_bytes_new_with_free_func(
        owned->data(), owned->size(), [](gpointer data) { delete static_cast<std::string*>(data); }, owned));
}

}  // namespace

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
    webkit_uri_scheme_response_set_http_headers(response.get(), headers.release());
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void serve_app_request(const AppManifest& manifest, WebKitURISchemeRequest* request) {
    auto response = protocol::serve_asset(manifest.assets, manifest.page_policy,
                                          webkit_uri_scheme_request_get_uri(request));
    finish_request(request, response.status, response.content_type, response.policy, bytes_of(std::move(response.body)));
}

}  // namespace trellis::gtk
