#include <limits>

#include "commands/group.hpp"
#include "runtime.hpp"
#include "trellis/app.hpp"

namespace trellis::commands {
namespace {

Result<std::string> event_name(const Arguments& args) {
    auto name = args.text("event");
    if (name && !valid_event_name(*name))
        return args.invalid("event", "an event name holds only letters, digits, \"-\", \"/\", \":\" and \"_\"");
    return name;
}

Result<EventTarget> target(const Arguments& args) {
    auto value = args.value("target");
    if (!value) return value.error();
    auto target = EventTarget::from_json(*value);
    if (!target) return args.invalid("target", target.error().message);
    return target;
}

Result<nlohmann::json> listen(App& app, const InvokeRequest& request) {
    Arguments args(request);
    auto event = event_name(args);
    if (!event) return event.error();
    auto listening = target(args);
    if (!listening) return listening.error();
    auto handler = args.number("handler", std::numeric_limits<std::uint32_t>::max());
    if (!handler) return handler.error();
    return nlohmann::json(app.runtime().events().add(request.page, std::move(*event), std::move(*listening),
                                                     static_cast<std::uint32_t>(*handler)));
}

Result<nlohmann::json> unlisten(App& app, const InvokeRequest& request) {
    Arguments args(request);
    auto event = event_name(args);
    if (!event) return event.error();
    auto id = args.number("eventId", std::numeric_limits<EventId>::max());
    if (!id) return id.error();
    app.runtime().events().remove(request.page, *event, *id);
    return nlohmann::json();
}

Result<nlohmann::json> emit_to(App& app, const InvokeRequest& request, const EventTarget& to) {
    Arguments args(request);
    auto event = event_name(args);
    if (!event) return event.error();
    auto payload = args.optional("payload");
    if (!payload) return payload.error();
    if (auto sent = app.emit_to(to, *event, std::move(*payload)); !sent) return sent.error();
    return nlohmann::json();
}

}  // namespace

std::unique_ptr<Plugin> event_group() {
    return std::make_unique<CommandGroup>(
        "event", std::map<std::string, CommandGroup::Command, std::less<>>{
                     {"listen", listen},
                     {"unlisten", unlisten},
                     {"emit", [](App& app, const InvokeRequest& request) { return emit_to(app, request, EventTarget{}); }},
                     {"emit_to", [](App& app, const InvokeRequest& request) -> Result<nlohmann::json> {
                          auto to = target(Arguments(request));
                          if (!to) return to.error();
                          return emit_to(app, request, *to);
                      }},
                 });
}

}  // namespace trellis::commands
