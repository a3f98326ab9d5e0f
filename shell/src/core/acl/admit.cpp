/*
 * Decides whether a page's command may run and where it is sent. Local pages may call app commands
 * without any grant when the table has no app ACL. Otherwise look_up gathers the allow entries
 * that match the request, and a deny in a matching context overrides them all. A granted command
 * goes to the app, or, with the "plugin:" prefix, to the plug-in named in it, with the matching
 * entries attached.
 */
#include <algorithm>

#include "trellis/acl.hpp"

namespace trellis::acl {
namespace {

constexpr std::string_view plugin_prefix = "plugin:";

bool context_matches(const GrantContext& context, const AccessRequest& request) {
    // A Local context matches only local requests; a URL context matches only remote requests
    // whose URL fits its pattern, and never when it has none.
    if (context.kind == GrantContext::Kind::Local) return request.local;
    return !request.local && context.url && context.url->matches(request.url);
}

bool any_matches(const std::vector<GlobPattern>& patterns, std::string_view label) {
    return std::any_of(patterns.begin(), patterns.end(), [&](const GlobPattern& p) { return p.matches(label); });
}

// The entries that grant the request; empty when there is no grant.
std::vector<const CommandGrant*> look_up(const GrantTable& table, const AccessRequest& request) {
    auto matching = [&](const GrantTable::Map& map) {
        auto found = map.find(request.command);
        return found == map.end() ? nullptr : &found->second;
    };
    // Denies are checked first and look only at the context, not at windows or web views, so a
    // matching deny empties the result whatever allows exist.
    if (const auto* denied = matching(table.denied)) {
        if (std::any_of(denied->begin(), denied->end(),
                        [&](const CommandGrant& g) { return context_matches(g.context, request); }))
            return {};
    }
    std::vector<const CommandGrant*> grant;
    if (const auto* allowed = matching(table.allowed)) {
        for (const auto& entry : *allowed) {
            // An allow entry needs its context to match and, in addition, either a web-view or a
            // window pattern.
            if (context_matches(entry.context, request) &&
                (any_matches(entry.webviews, request.webview) || any_matches(entry.windows, request.window)))
                grant.push_back(&entry);
        }
    }
    return grant;
}

Error refusal(std::string_view command) { return Error{"Command " + std::string(command) + " not allowed by ACL"}; }

// "plugin:<name>|<command>[|...]": the name up to the first "|", the command up to the next.
Admission plugin_admission(std::string_view command, std::vector<const CommandGrant*> grant) {
    // E.g. "plugin:updater|check|x" gives plugin "updater" and command "check"; "plugin:updater"
    // with no bar gives the plugin and leaves the command unset.
    auto rest = command.substr(plugin_prefix.size());
    auto bar = rest.find('|');
    Admission admission{.target = Admission::Target::Plugin, .plugin = std::string(rest.substr(0, bar))};
    if (bar != std::string_view::npos) {
        auto tail = rest.substr(bar + 1);
        admission.command = std::string(tail.substr(0, tail.find('|')));
    }
    admission.grant = std::move(grant);
    return admission;
}

}  // namespace

Result<Admission> admit(const GrantTable& table, const AccessRequest& request) {
    bool to_plugin = request.command.starts_with(plugin_prefix);
    if (!to_plugin && !table.app_acl && request.local) return Admission{.target = Admission::Target::App};

    auto grant = look_up(table, request);
    if (grant.empty()) {
        // Channel data belongs to the page that opened the channel; a remote page gets none.
        if (request.command == channel_fetch_command && request.local) return plugin_admission(request.command, {});
        return refusal(request.command);
    }
    if (!to_plugin) return Admission{.target = Admission::Target::App, .grant = std::move(grant)};
    return plugin_admission(request.command, std::move(grant));
}

}  // namespace trellis::acl
