/*
 * Checks event names and event targets that arrive as JSON, and keeps the listeners of pages and
 * of the host in one locked registry. `route` copies the matching listeners out, so delivery
 * happens after the lock is released. Page listeners are matched by event name and target, host
 * listeners by event name alone. Both kinds take their ids from one counter.
 */
#include "pages/events.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace trellis {

bool valid_event_name(std::string_view name) {
    // Letters, digits and "-/:_" only: "app:ready" passes, while "" or "a b" fails.
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
               c == '/' || c == ':' || c == '_';
    });
}

Result<EventTarget> EventTarget::from_json(const nlohmann::json& value) {
    if (!value.is_object()) return Error{"an event target is an object with a \"kind\""};
    auto kind = value.find("kind");
    // Comparing with a string literal is false for a kind that is not a string, so such a kind
    // falls through to the error.
    if (kind != value.end() && *kind == "Any") return EventTarget{};
    if (kind != value.end() && *kind == "AnyLabel") {
        auto label = value.find("label");
        if (label == value.end() || !label->is_string())
            return Error{"an event target of kind \"AnyLabel\" needs a \"label\" text"};
        return EventTarget{Kind::AnyLabel, label->get<std::string>()};
    }
    return Error{"the kind of an event target is \"Any\" or \"AnyLabel\""};
}

namespace detail {

EventId EventRegistry::add(PageRef page, std::string event, EventTarget target, std::uint32_t callback) {
    auto listeners = listeners_.lock();
    // One counter serves both lists, starting at 1, so a page listener and a host listener never
    // share an id.
    EventId id = listeners->next++;
    listeners->pages.push_back({page, std::move(event), std::move(target), callback, id});
    return id;
}

EventId EventRegistry::add(std::string event, EventHandler handler) {
    auto listeners = listeners_.lock();
    EventId id = listeners->next++;
    listeners->host.push_back({std::move(event), std::move(handler), id});
    return id;
}

void EventRegistry::remove(PageRef page, std::string_view event, EventId id) {
    // Page, event and id must all match, so one page cannot remove another page's listener by its
    // id.
    std::erase_if(listeners_.lock()->pages,
                  [&](const PageListener& l) { return l.id == id && l.page == page && l.event == event; });
}

void EventRegistry::remove(EventId id) {
    std::erase_if(listeners_.lock()->host, [&](const HostListener& l) { return l.id == id; });
}

void EventRegistry::remove_page(PageRef page) {
    std::erase_if(listeners_.lock()->pages, [&](const PageListener& l) { return l.page == page; });
}

EventRegistry::Deliveries EventRegistry::route(std::string_view event, const EventTarget& target) const {
    // Either side being Any matches; otherwise the labels must be equal. A listener on AnyLabel
    // "main" hears targets Any and AnyLabel "main", but not AnyLabel "side".
    auto hears = [&](const EventTarget& listening) {
        return listening.kind == EventTarget::Kind::Any || target.kind == EventTarget::Kind::Any ||
               listening.label == target.label;
    };
    Deliveries deliveries;
    auto listeners = listeners_.lock();
    for (const auto& l : listeners->pages)
        if (l.event == event && hears(l.target)) deliveries.pages.push_back({l.page, l.callback, l.id});
    for (const auto& l : listeners->host)
        if (l.event == event) deliveries.host.push_back({l.id, l.handler});
    return deliveries;
}

}  // namespace detail

}  // namespace trellis
