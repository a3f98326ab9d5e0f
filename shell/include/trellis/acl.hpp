#pragma once
// Access-control records: the permission catalogues of the shell's command groups and plug-ins,
// and the grant table that decides which commands a page may call. Built once with the manifest,
// read-only afterwards, so every const function is safe from any thread.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "trellis/result.hpp"

namespace trellis::acl {

// A Unix shell-style pattern matched against a whole label: "*" and "?" also match "/", a
// leading "." needs no literal match, "[...]" is a class. Compiled once.
class GlobPattern {
public:
    static std::optional<GlobPattern> compile(std::string_view pattern);
    bool matches(std::string_view text) const;
    const std::string& text() const { return text_; }
    friend bool operator==(const GlobPattern& a, const GlobPattern& b) { return a.text_ == b.text_; }

private:
    struct Token {
        enum class Kind { Literal, AnyOne, AnyRun, Class } kind;
        char literal = 0;
        bool negated = false;
        std::vector<std::pair<char, char>> ranges;
    };
    std::string text_;
    std::vector<Token> tokens_;
};

// A scope value, interpreted by the plug-in that owns the command.
using ScopeEntry = nlohmann::json;

struct PermissionEntry {
    std::string identifier;
    std::vector<std::string> allow;
    std::vector<std::string> deny;
    std::optional<std::vector<ScopeEntry>> scope_allow;
    std::optional<std::vector<ScopeEntry>> scope_deny;
};

struct DefaultSet {
    std::string identifier = "default";
    std::string description;
    // Bare identifiers of the same catalogue, or full names ("core:path:default").
    std::vector<std::string> permissions;
};

struct PermissionCatalogue {
    std::string key;
    DefaultSet default_set;
    std::map<std::string, PermissionEntry> permissions;
};

struct GrantContext {
    enum class Kind { Local, Remote } kind = Kind::Local;
    std::optional<GlobPattern> url;  // for Remote: the pages it admits
};

struct CommandGrant {
    GrantContext context;
    std::vector<GlobPattern> windows;
    std::vector<GlobPattern> webviews;
    std::optional<std::uint64_t> scope_id;
};

struct CommandScope {
    std::vector<ScopeEntry> allow;
    std::vector<ScopeEntry> deny;
};

struct GrantTable {
    std::map<std::string, std::vector<CommandGrant>> allowed;
    std::map<std::string, std::vector<CommandGrant>> denied;
    std::map<std::uint64_t, CommandScope> command_scopes;
    std::map<std::string, CommandScope> global_scopes;
    bool app_acl = false;
};

// Who sends a request: the labels of its window and web view, and whether its page was served by
// the app itself (local) or came from elsewhere (remote, with the page URL).
struct AccessRequest {
    std::string_view command;
    std::string_view window;
    std::string_view webview;
    bool local = false;
    std::string_view url;
};

// What the access check decided for an admitted request.
struct Admission {
    enum class Target { Plugin, App } target;
    std::string plugin;   // for Target::Plugin: the text after "plugin:" up to the first "|"
    std::string command;  // for Target::Plugin: the text after that "|" up to the next "|" or the end
    std::vector<CommandGrant> grant;  // the qualifying entries, in list order
};

// The shell's own command that fetches channel data; it passes without a grant.
inline constexpr std::string_view channel_fetch_command = "plugin:__channel__|fetch";

// Admits or refuses a request; the error is the refusal text ("Command {} not allowed by ACL").
// Safe from any thread.
Result<Admission> admit(const GrantTable& table, const AccessRequest& request);

struct Acl {
    std::map<std::string, PermissionCatalogue> catalogues;  // by catalogue key
    GrantTable grants;
};

}  // namespace trellis::acl
