#pragma once
// Which programs a page may start through "spawn", and with which arguments.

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

// A spawn that the scope allows: the program with only the arguments its rule validated.
struct ScopedCommand {
    std::string program;
    bool sidecar = false;
    std::vector<std::string> args;
    friend bool operator==(const ScopedCommand&, const ScopedCommand&) = default;
};

// Checks a request against the rules of a scope. A rule is an object with "name", "sidecar"
// and "args", a list of {"validator": expression} (the syntax is in src/validator.hpp); each
// validator must match the whole argument in its place. A program named in the deny list is
// refused like one that no rule names. Safe from any thread.
Result<ScopedCommand> check_spawn(const acl::CommandScope& scope, const SpawnRequest& request);

}  // namespace trellis::plugins::shell
