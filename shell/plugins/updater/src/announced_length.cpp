/*
 * Takes the Content-Length off each answer while libsoup sets its status code, keeps that header's
 * text on the message under a private key, and reframes the body by the connection's end.
 * announced_length later reads the kept text, or the live header when nothing was kept, and
 * requires every listed value to be the same decimal number. read_body_to_connection_end must be
 * called before sending, so that on_status sees every answer, redirects included.
 */
#include "announced_length.hpp"

#include <charconv>
#include <string_view>

namespace trellis::plugins::updater {
namespace {

// The announced Content-Length, kept on the message as libsoup handed it over.
constexpr const char* kept_key = "trellis-updater-content-length";

void on_status(SoupMessage* message, GParamSpec*, gpointer) {
    SoupMessageHeaders* headers = soup_message_get_response_headers(message);
    // An answer framed some other way clears what an earlier answer on the same message kept, so
    // no stale length outlives its answer.
    if (soup_message_headers_get_encoding(headers) != SOUP_ENCODING_CONTENT_LENGTH) {
        g_object_set_data(G_OBJECT(message), kept_key, nullptr);
        return;
    }
    // The copy is freed by g_free when it is replaced or when the message is destroyed.
    g_object_set_data_full(G_OBJECT(message), kept_key,
                           g_strdup(soup_message_headers_get_list(headers, "Content-Length")), g_free);
    soup_message_headers_set_encoding(headers, SOUP_ENCODING_EOF);
}

std::string_view trim(std::string_view value) {
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    return value;
}

}  // namespace

void read_body_to_connection_end(SoupMessage* message) {
    g_signal_connect(message, "notify::status-code", G_CALLBACK(on_status), nullptr);
}

Result<std::optional<std::uint64_t>> announced_length(SoupMessage* message) {
    const char* kept = static_cast<const char*>(g_object_get_data(G_OBJECT(message), kept_key));
    SoupMessageHeaders* headers = soup_message_get_response_headers(message);
    // Falls back to the live header when the hook kept nothing but the body is still framed by
    // Content-Length.
    if (!kept && soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH)
        kept = soup_message_headers_get_list(headers, "Content-Length");
    if (!kept) return std::optional<std::uint64_t>();
    // Repeated headers come joined with ", ".
    std::string_view values = kept;
    std::optional<std::uint64_t> announced;
    while (true) {
        const std::size_t comma = values.find(',');
        const std::string_view value = trim(values.substr(0, comma));
        std::uint64_t length = 0;
        auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), length);
        // For example "10, 10" gives 10, while "10, 11", "10x" or an empty value between commas is
        // refused.
        if (value.empty() || error != std::errc() || end != value.data() + value.size() ||
            (announced && *announced != length))
            return Error{"the server announced an unreadable length"};
        announced = length;
        if (comma == std::string_view::npos) return announced;
        values.remove_prefix(comma + 1);
    }
}

}  // namespace trellis::plugins::updater
