#pragma once
// Access-control records: the permission catalogues of the shell's command groups and plug-ins,
// and the grant table that decides which commands a page may call. Built once with the manifest,
// read-only afterwards, so every const function is safe from any thread.

#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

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

struct CommandScope;

// What a plug-in makes of a command scope's entries when the grants are built (its rules read
// and its expressions compiled), so that a bad entry fails the build and a check compiles
// nothing. Each plug-in derives its own form.
class CompiledScope {
public:
    virtual ~CompiledScope() = default;
};
using ScopeCompiler = Result<std::shared_ptr<const CompiledScope>> (*)(const CommandScope&);

struct PermissionEntry {
    std::string identifier;
    std::vector<std::string> allow;
    std::vector<std::string> deny;
    std::optional<std::vector<ScopeEntry>> scope_allow;
    std::optional<std::vector<ScopeEntry>> scope_deny;
    friend bool operator==(const PermissionEntry&, const PermissionEntry&) = default;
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
    // Compiles the scope of a capability entry that names a permission of this catalogue; none
    // for a plug-in that reads its scopes as they are.
    ScopeCompiler compile_scope = nullptr;
};

struct GrantContext {
    enum class Kind { Local, Remote } kind = Kind::Local;
    std::optional<GlobPattern> url;  // for Remote: the pages it admits
    friend bool operator==(const GrantContext&, const GrantContext&) = default;
};

struct CommandGrant {
    GrantContext context;
    std::vector<GlobPattern> windows;
    std::vector<GlobPattern> webviews;
    std::optional<std::uint64_t> scope_id;
    friend bool operator==(const CommandGrant&, const CommandGrant&) = default;
};

struct CommandScope {
    std::vector<ScopeEntry> allow;
    std::vector<ScopeEntry> deny;
    // Made from the entries by the catalogue's compiler when the grants are built; shared by
    // every copy of the scope.
    std::shared_ptr<const CompiledScope> compiled;
    // Equal entries: the compiled form follows from them.
    friend bool operator==(const CommandScope& a, const CommandScope& b);
};

struct GrantTable {
    // By grant key ("plugin:<name>|<command>"); std::less<> looks up a string_view directly.
    using Map = std::map<std::string, std::vector<CommandGrant>, std::less<>>;
    Map allowed;
    Map denied;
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
    // The qualifying entries, in list order; they point into the table, which lives as long as
    // the manifest, so admitting a call copies no entry.
    std::vector<const CommandGrant*> grant;
};

// The shell's own command that fetches channel data; it passes from local pages without a grant.
inline constexpr std::string_view channel_fetch_command = "plugin:__channel__|fetch";

// Admits or refuses a request; the error is the refusal text ("Command {} not allowed by ACL").
// A command without the "plugin:" prefix from a local page goes to the app while the app-ACL
// flag is false; anything else needs a grant: no denial whose context matches, and allowed
// entries whose context matches and whose web-view or window patterns match the labels.
// Safe from any thread.
Result<Admission> admit(const GrantTable& table, const AccessRequest& request);

// Builds a catalogue; called where the manifest is made.
using CatalogueMaker = PermissionCatalogue (*)();

using CatalogueMap = std::map<std::string, PermissionCatalogue>;  // by catalogue key

struct Acl {
    CatalogueMap catalogues;
    GrantTable grants;
};

// Building catalogues. Permissions follow one naming rule: "allow-" or "deny-" and the command
// with every "_" written as "-".
std::string permission_identifier(std::string_view prefix, std::string_view command);

// Adds "allow-<name>", allowing only `command`, and "deny-<name>", denying only it; `name` is
// written like a command.
void add_permission_pair(PermissionCatalogue& catalogue, std::string_view name, std::string_view command);

// A catalogue with one allow/deny pair per command, whose default set holds the allow
// permissions of `defaults` in that order.
PermissionCatalogue command_catalogue(std::string key, std::initializer_list<std::string_view> commands,
                                      std::initializer_list<std::string_view> defaults);
// The same, with every command in the default set, in the order given.
PermissionCatalogue command_catalogue(std::string key, std::initializer_list<std::string_view> commands);

// The catalogues of the shell's own command groups: "core" and the nine "core:<group>".
std::vector<PermissionCatalogue> core_catalogues();

// What a set of windows may call: permissions named in full ("core:default",
// "shell:allow-spawn"), each optionally with scope lists of its own. A capability covers the
// app's own pages only.
struct CapabilityPermission {
    std::string name;
    std::optional<CommandScope> scope;
};

struct Capability {
    std::vector<std::string> windows;   // glob patterns over window labels
    std::vector<std::string> webviews;  // glob patterns over web-view labels
    std::vector<CapabilityPermission> permissions;
};

// Expands the capability's permissions through the catalogues into grants; the scope of a
// capability entry is compiled by the compiler of the entry's catalogue. Fails on a reference
// that names no permission or set, a set that contains itself, a permission that carries
// commands and scopes at once, a pattern that does not compile, or a scope that its catalogue's
// compiler refuses.
Result<GrantTable> resolve(const CatalogueMap& catalogues, const Capability& capability);

}  // namespace trellis::acl
