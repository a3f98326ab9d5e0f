#pragma once
// Events between the host and its pages: a name and a JSON payload, sent to the listeners that
// the target selects.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "trellis/result.hpp"

namespace trellis {

using EventId = std::uint64_t;

// Whom an event is for, and what a listener wants to hear: every listener (Any), or those
// registered for one label (AnyLabel). A listener registered for Any hears every event.
struct EventTarget {
    enum class Kind { Any, AnyLabel } kind = Kind::Any;
    std::string label;  // for AnyLabel

    // Reads {"kind": "Any"} or {"kind": "AnyLabel", "label": "..."}.
    static Result<EventTarget> from_json(const nlohmann::json& value);
    friend bool operator==(const EventTarget&, const EventTarget&) = default;
};

// What a host listener hears, for the time of the call: copy the payload to keep it.
struct Event {
    std::string name;
    EventId id = 0;  // the id of the listener that receives it
    const nlohmann::json& payload;
};

using EventHandler = std::function<void(const Event&)>;

// Event names are non-empty and hold only letters, digits, "-", "/", ":" and "_".
bool valid_event_name(std::string_view name);

}  // namespace trellis
