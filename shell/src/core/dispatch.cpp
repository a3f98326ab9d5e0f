/*
 * receive reads posted text with the runtime's key. A dropped message is left unanswered, a
 * malformed one is rejected, and any other is passed to dispatch. dispatch builds a request whose
 * responder delivers on the main thread, asks the ACL to admit it using the sender's own state,
 * and routes it to the host's handler or to a command group with its grants and scopes.
 */
#include "dispatch.hpp"

#include <algorithm>

#include "runtime.hpp"
#include "trellis/app.hpp"

namespace trellis::ipc {
namespace {

// The reply settles the page's post: resolved with the result, or rejected with the value.
Responder responder_for(App& app, PageRef page, std::shared_ptr<PageReply> reply) {
    // The responder captures app by reference, so the App must outlive any pending reply.
    return Responder([&app, page, reply = std::move(reply)](bool resolved, const nlohmann::json& value) {
        // The value is serialised at once, so a posted delivery owns its own text.
        auto deliver = [&app, page, reply, resolved, text = json_text(value)] {
            // Liveness is checked at delivery time, not when the answer is produced.
            if (!detail::runtime_of(app).alive(page)) return;
            if (resolved)
                reply->resolve(text);
            else
                reply->reject(text);
        };
        // The answer is delivered directly on the main thread and posted from any other thread.
        if (app.on_main_thread())
            deliver();
        else
            app.post(std::move(deliver));
    });
}

PluginCommand plugin_command(const App& app, acl::Admission& admission, InvokeRequest& request) {
    const acl::GrantTable& table = app.manifest().acl.grants;
    // The grant is moved out of the admission.
    PluginCommand command{.name = admission.command, .request = request, .grant = std::move(admission.grant)};
    std::vector<std::uint64_t> seen;
    for (const auto& entry : command.grant) {
        // Entries without a scope id are skipped, and a repeated id is added once. Grants with
        // scope ids 3, 3 and 5 yield the scopes for 3 and 5, provided both ids are in the table.
        if (!entry->scope_id || std::find(seen.begin(), seen.end(), *entry->scope_id) != seen.end()) continue;
        seen.push_back(*entry->scope_id);
        if (auto scope = table.command_scopes.find(*entry->scope_id); scope != table.command_scopes.end())
            command.scopes.push_back(scope->second);
    }
    // The global scope is looked up by plug-in name.
    if (auto global = table.global_scopes.find(admission.plugin); global != table.global_scopes.end())
        command.global_scope = global->second;
    return command;
}

}  // namespace

bool receive(App& app, const Sender& sender, std::string_view text, const std::shared_ptr<PageReply>& reply) {
    auto received = read_message(detail::runtime_of(app).key(), text);
    // Returning false leaves the reply untouched, so the caller decides what to do.
    if (std::holds_alternative<Dropped>(received)) return false;
    if (auto* malformed = std::get_if<Malformed>(&received))
        reply->reject(json_text(malformed->reason));
    else
        dispatch(app, sender, std::move(std::get<Message>(received)), reply);
    return true;
}

void dispatch(App& app, const Sender& sender, Message message, std::shared_ptr<PageReply> reply) {
    InvokeRequest request{.app = &app,
                          .page = sender.page,
                          .command = std::move(message.command),
                          .body = std::move(message.body),
                          .responder = responder_for(app, sender.page, std::move(reply))};
    auto admission = acl::admit(app.manifest().acl.grants, acl::AccessRequest{.command = request.command,
                                                                              .window = sender.window,
                                                                              .webview = sender.webview,
                                                                              .local = sender.local,
                                                                              .url = sender.url});
    // A denied command is rejected with the ACL's message.
    if (!admission) return request.responder.reject(admission.error().message);

    if (admission->target == acl::Admission::Target::App) {
        // When the host handler is absent or returns false, the page gets "not found".
        if (!app.handle_invoke(request)) request.responder.reject("Command " + request.command + " not found");
        return;
    }
    Plugin* group = app.command_group(admission->plugin);
    PluginCommand command = plugin_command(app, *admission, request);
    // A missing group and a group that does not know the command both give "not found" with the
    // admitted command name.
    if (!group || !group->invoke(app, command)) request.responder.reject("Command " + admission->command + " not found");
}

}  // namespace trellis::ipc
