#pragma once
// Which programs a page may start through "spawn", and with which arguments.

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "trellis/acl.hpp"
#include "trellis/result.hpp"

namespace trellis::plugins::shell {

struct SpawnRequest {
    std::string_view program;
    bool sidecar = false;  // whether the page asks for one of the app's external programs
    std::span<const std::string> args;
};

// A spawn that the scope allows: the request's program with only the leading arguments that its
// rule validated. It views the request's texts, so a check copies nothing.
struct ScopedCommand {
    std::string_view program;
    bool sidecar = false;
    std::span<const std::string> args;
};

// The rules of a command scope, read and compiled once, when the grants are built. An allow
// entry is an object with "name", "sidecar" (optional, false) and "args" (optional), a list of
// {"validator": expression}: a regular expression in RE2's syntax that must match the whole
// argument in its place. A deny entry names a program in "name" and refuses it like a program
// that no rule names. Read-only once made, so safe from any thread.
class SpawnScope final : public acl::CompiledScope {
public:
    // Fails on an entry that is not such a rule, and on a validator that does not compile; the
    // error shows the entry and, for a validator, the expression and RE2's reason.
    static Result<SpawnScope> compile(const acl::CommandScope& scope);

    // The rules of several scopes together, in their order.
    static SpawnScope joined(std::span<const SpawnScope* const> scopes);

    struct Rule;

private:
    SpawnScope() = default;
    friend Result<ScopedCommand> check_spawn(const SpawnScope& scope, const SpawnRequest& request);
    std::vector<std::shared_ptr<const Rule>> allow_;
    std::vector<std::string> deny_;
};

// The catalogue's scope compiler: a SpawnScope.
Result<std::shared_ptr<const acl::CompiledScope>> compile_spawn_scope(const acl::CommandScope& scope);

// Checks a request against the rules of a scope: the first rule of the program's name decides.
// Safe from any thread.
Result<ScopedCommand> check_spawn(const SpawnScope& scope, const SpawnRequest& request);

}  // namespace trellis::plugins::shell
