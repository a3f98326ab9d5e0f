#include "trellis/plugins/shell/spawn_scope.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "validator.hpp"

namespace trellis::plugins::shell {
namespace {

const acl::ScopeEntry* rule_named(const std::vector<acl::ScopeEntry>& rules, std::string_view program) {
    auto found = std::find_if(rules.begin(), rules.end(), [&](const acl::ScopeEntry& rule) {
        auto name = rule.find("name");
        return name != rule.end() && name->is_string() && name->get_ref<const std::string&>() == program;
    });
    return found == rules.end() ? nullptr : &*found;
}

Error invalid_rule(const acl::ScopeEntry& rule) { return Error{"Invalid scoped command " + rule.dump()}; }

Result<ScopedCommand> apply_rule(const acl::ScopeEntry& rule, const SpawnRequest& request) {
    auto sidecar = rule.value("sidecar", nlohmann::json(false));
    auto args = rule.value("args", nlohmann::json::array());
    if (!sidecar.is_boolean() || !args.is_array()) return invalid_rule(rule);
    if (sidecar.get<bool>() != request.sidecar)
        return Error{"The scoped command was called with the improper sidecar flag set"};

    ScopedCommand command{.program = std::string(request.program), .sidecar = request.sidecar};
    command.args.reserve(args.size());
    for (std::size_t position = 0; position < args.size(); ++position) {
        const auto& arg = args[position];
        auto validator = arg.find("validator");
        if (validator == arg.end() || !validator->is_string()) return invalid_rule(rule);
        // Enclosed so that the expression must match the whole argument.
        std::string enclosed = "^" + validator->get<std::string>() + "$";
        auto expression = Validator::compile(enclosed);
        if (!expression) return invalid_rule(rule);
        if (position >= request.args.size())
            return Error{"Scoped command argument at position " + std::to_string(position) +
                         " must match regex validation " + enclosed + " but it was not found"};
        if (!expression->matches(request.args[position]))
            return Error{"Scoped command argument at position " + std::to_string(position) +
                         " was found, but failed regex validation " + enclosed};
        command.args.push_back(request.args[position]);
    }
    return command;
}

}  // namespace

Result<ScopedCommand> check_spawn(const acl::CommandScope& scope, const SpawnRequest& request) {
    const auto* rule = rule_named(scope.allow, request.program);
    if (!rule || rule_named(scope.deny, request.program))
        return Error{"Scoped command " + std::string(request.program) + " not found"};
    return apply_rule(*rule, request);
}

}  // namespace trellis::plugins::shell
