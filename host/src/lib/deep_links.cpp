/*
 * Turns deep-link events into log records and brings the main window forward. The event payload is
 * serialised again and parsed as a JSON array of URLs, each link is logged in its reduced form,
 * and then the main window, if there is one, is unminimised and focused.
 */
#include "deep_links.hpp"

#include <nlohmann/json.hpp>

#include "host.hpp"
#include "trellis/log.hpp"
#include "trellis/window.hpp"

namespace app_lib {

std::string deep_link_record(const trellis::Url& link) {
    return "deep link: " + link.scheme() + "://" + link.hostname() + link.pathname();
}

std::optional<std::vector<trellis::Url>> links_of_payload(std::string_view payload) {
    auto value = nlohmann::json::parse(payload, nullptr, false);
    // Parsing without exceptions marks invalid JSON as discarded instead of throwing.
    if (value.is_discarded() || !value.is_array()) return std::nullopt;
    std::vector<trellis::Url> links;
    for (const auto& element : value) {
        if (!element.is_string()) return std::nullopt;
        auto link = trellis::parse_url(element.get_ref<const std::string&>());
        if (!link) return std::nullopt;
        links.push_back(std::move(*link));
    }
    return links;
}

void handle_deep_link(trellis::App& app, const trellis::Event& event) {
    auto links = links_of_payload(event.payload.dump());
    // A malformed payload causes neither logging nor focusing.
    if (!links) return;
    for (const auto& link : *links)
        if (trellis::log::enabled(trellis::log::Level::Info)) trellis::log::info("app_lib", deep_link_record(link));
    trellis::log::flush();
    auto window = app.get_window("main");
    if (!window) return;
    (void)window->unminimize();
    (void)window->set_focus();
}

}  // namespace app_lib
