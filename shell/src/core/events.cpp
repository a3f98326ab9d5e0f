// The app's side of events: sending them and the host's listeners.

#include "ipc/message.hpp"
#include "runtime.hpp"
#include "trellis/app.hpp"

namespace trellis {

namespace {

// Runs on the main thread: listeners added or removed meanwhile are taken into account.
void deliver(App& app, const std::string& name, const EventTarget& target, const nlohmann::json& payload) {
    // Routing happens at delivery time, so it sees the listeners registered by then.
    auto deliveries = detail::runtime_of(app).events().route(name, target);
    for (const auto& page : deliveries.pages) {
        // Each page receives the name, its own listener id and the payload, run through that
        // listener's callback.
        nlohmann::json event{{"event", name}, {"id", page.id}, {"payload", payload}};
        app.push(page.page, PagePush{PagePush::Kind::RunCallback, page.callback, ipc::json_text(event)});
    }
    // Host handlers are called in line, after every page push has been queued.
    for (const auto& host : deliveries.host) host.handler(Event{name, host.id, payload});
}

}  // namespace

Result<void> App::emit(std::string_view event, nlohmann::json payload) {
    return emit_to(EventTarget{}, event, std::move(payload));
}

Result<void> App::emit_to(const EventTarget& target, std::string_view event, nlohmann::json payload) {
    if (!valid_event_name(event)) return Error{"invalid event name \"" + std::string(event) + "\""};
    // The name is checked when emit is called, but delivery is posted. The payload is moved into
    // the task.
    post([this, target, name = std::string(event), payload = std::move(payload)] {
        deliver(*this, name, target, payload);
    });
    return {};
}

Result<EventId> App::listen(std::string event, EventHandler handler) {
    if (!valid_event_name(event)) return Error{"invalid event name \"" + event + "\""};
    // An invalid name is rejected before the registry is touched.
    return runtime_->events().add(std::move(event), std::move(handler));
}

void App::unlisten(EventId id) { runtime_->events().remove(id); }

}  // namespace trellis
