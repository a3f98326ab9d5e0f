/*
 * Builds the "event" group with listen, unlisten, emit and emit_to. The helpers read and check the
 * event name and the target from the request. listen stores the page's handler callback number in
 * the registry and answers with the new id, which the page later passes back as eventId to
 * unlisten. Both emit commands hand the payload to App::emit_to, which posts the delivery.
 */
#include <limits>

#include <nlohmann/json.hpp>

#include "commands/group.hpp"
#include "trellis/app.hpp"

namespace trellis::commands {
namespace {

Result<std::string> event_name(const Arguments& args) {
    auto name = args.text("event");
    // A missing name passes its error through unchanged; only a name that is present is checked.
    if (name && !valid_event_name(*name))
        return args.invalid("event", "an event name holds only letters, digits, \"-\", \"/\", \":\" and \"_\"");
    return name;
}

Result<EventTarget> target(const Arguments& args) {
    auto value = args.value("target");
    if (!value) return value.error();
    auto target = EventTarget::from_json(*value);
    // A target parse failure is reported as an invalid-argument error.
    if (!target) return args.invalid("target", target.error().message);
    return target;
}

Result<nlohmann::json> listen(detail::EventRegistry& events, const InvokeRequest& request) {
    Arguments args(request);
    auto event = event_name(args);
    if (!event) return event.error();
    auto listening = target(args);
    if (!listening) return listening.error();
    // The handler is the page's callback number, up to the 32-bit maximum.
    auto handler = args.number("handler", std::numeric_limits<std::uint32_t>::max());
    if (!handler) return handler.error();
    return nlohmann::json(
        events.add(request.page, std::move(*event), std::move(*listening), static_cast<std::uint32_t>(*handler)));
}

Result<nlohmann::json> unlisten(detail::EventRegistry& events, const InvokeRequest& request) {
    Arguments args(request);
    auto event = event_name(args);
    if (!event) return event.error();
    auto id = args.number("eventId", std::numeric_limits<EventId>::max());
    if (!id) return id.error();
    // Removal is limited to this page and event name. The answer is null whether or not a listener
    // matched.
    events.remove(request.page, *event, *id);
    return nlohmann::json();
}

Result<nlohmann::json> emit_to(App& app, const InvokeRequest& request, const EventTarget& to) {
    Arguments args(request);
    auto event = event_name(args);
    if (!event) return event.error();
    // An absent payload becomes JSON null.
    auto payload = args.optional("payload");
    if (!payload) return payload.error();
    if (auto sent = app.emit_to(to, *event, std::move(*payload)); !sent) return sent.error();
    return nlohmann::json();
}

}  // namespace

std::unique_ptr<Plugin> event_group(detail::EventRegistry& events) {
    using nlohmann::json;
    return std::make_unique<CommandGroup>(
        "event",
        Commands{
            answering("listen", [&events](App&, const PluginCommand& command) { return listen(events, command.request); }),
            answering("unlisten",
                      [&events](App&, const PluginCommand& command) { return unlisten(events, command.request); }),
            answering("emit",
                      [](App& app, const PluginCommand& command) { return emit_to(app, command.request, EventTarget{}); }),
            answering("emit_to", [](App& app, const PluginCommand& command) -> Result<json> {
                // The target is parsed before the event name, so a bad target is reported first.
                auto to = target(Arguments(command.request));
                if (!to) return to.error();
                return emit_to(app, command.request, *to);
            }),
        });
}

}  // namespace trellis::commands
