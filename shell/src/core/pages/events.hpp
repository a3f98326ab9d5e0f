#pragma once
// The listeners of events: those that pages registered through the event commands and those of
// the host. Safe from any thread.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "trellis/events.hpp"
#include "trellis/guarded.hpp"
#include "trellis/ipc.hpp"

namespace trellis::detail {

class EventRegistry {
public:
    // A page listener: the page's callback receives the event.
    EventId add(PageRef page, std::string event, EventTarget target, std::uint32_t callback);
    // A host listener; it hears events of every target.
    EventId add(std::string event, EventHandler handler);

    // Removes the page's listener of that event and id; listeners of other pages stay.
    void remove(PageRef page, std::string_view event, EventId id);
    void remove(EventId id);
    void remove_page(PageRef page);

    struct PageDelivery {
        PageRef page;
        std::uint32_t callback;
        EventId id;
    };
    struct HostDelivery {
        EventId id;
        EventHandler handler;
    };
    struct Deliveries {
        std::vector<PageDelivery> pages;
        std::vector<HostDelivery> host;
    };
    // The listeners that an event sent to `target` reaches, each kind in the order added.
    Deliveries route(std::string_view event, const EventTarget& target) const;

private:
    struct PageListener {
        PageRef page;
        std::string event;
        EventTarget target;
        std::uint32_t callback;
        EventId id;
    };
    struct HostListener {
        std::string event;
        EventHandler handler;
        EventId id;
    };
    struct Listeners {
        std::vector<PageListener> pages;
        std::vector<HostListener> host;
        EventId next = 1;
    };
    mutable Guarded<Listeners> listeners_;
};

}  // namespace trellis::detail
