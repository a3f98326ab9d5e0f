/*
 * Compiles a command scope's JSON allow and deny entries into rules, and checks spawn requests
 * against them. compile reads each allow entry into a Rule with compiled validators, and each deny
 * entry into a name. joined concatenates compiled scopes in order, sharing Rules through
 * shared_ptr. check_spawn takes the first allow rule for the program's name and refuses the
 * request if any deny entry names it. It then requires the sidecar flags to agree and matches each
 * validator against the argument in the same position.
 */
#include "trellis/plugins/shell/spawn_scope.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "validator.hpp"

namespace trellis::plugins::shell {

struct SpawnScope::Rule {
    std::string name;
    bool sidecar = false;
    std::vector<Validator> args;  // in the arguments' order
};

namespace {

// The entry as JSON text; text that is not UTF-8 is shown replaced, not thrown over.
std::string shown(const nlohmann::json& value) {
    // A compact dump; invalid UTF-8 is replaced rather than thrown as an error.
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

Error invalid_entry(const acl::ScopeEntry& entry, const std::string& reason = {}) {
    return Error{"Invalid scoped command " + shown(entry) + (reason.empty() ? "" : ": " + reason)};
}

const std::string* name_of(const acl::ScopeEntry& entry) {
    auto name = entry.find("name");
    return name != entry.end() && name->is_string() ? &name->get_ref<const std::string&>() : nullptr;
}

// Requires a text "name", a boolean "sidecar" if present, and an array "args" if present. Each
// item of "args" must be an object with a text "validator"; any other item fails the entry.
Result<SpawnScope::Rule> read_rule(const acl::ScopeEntry& entry) {
    const auto* name = name_of(entry);
    if (!name) return invalid_entry(entry);
    auto sidecar = entry.find("sidecar");
    auto args = entry.find("args");
    if ((sidecar != entry.end() && !sidecar->is_boolean()) || (args != entry.end() && !args->is_array()))
        return invalid_entry(entry);

    SpawnScope::Rule rule{.name = *name, .sidecar = sidecar != entry.end() && sidecar->get<bool>()};
    if (args == entry.end()) return rule;
    // The position in the error message counts from zero.
    for (std::size_t position = 0; position < args->size(); ++position) {
        const auto& arg = (*args)[position];
        auto expression = arg.find("validator");
        if (expression == arg.end() || !expression->is_string()) return invalid_entry(entry);
        const auto& text = expression->get_ref<const std::string&>();
        auto validator = Validator::compile(text);
        if (!validator)
            return invalid_entry(entry, "the validator " + shown(text) + " at position " +
                                            std::to_string(position) + " does not compile: " +
                                            validator.error().message);
        rule.args.push_back(std::move(validator.value()));
    }
    return rule;
}

}  // namespace

// One bad entry fails the whole scope; with no allow entries, the scope allows nothing.
Result<SpawnScope> SpawnScope::compile(const acl::CommandScope& scope) {
    SpawnScope compiled;
    for (const auto& entry : scope.allow) {
        auto rule = read_rule(entry);
        if (!rule) return rule.error();
        compiled.allow_.push_back(std::make_shared<const Rule>(std::move(rule.value())));
    }
    for (const auto& entry : scope.deny) {
        const auto* name = name_of(entry);
        if (!name) return invalid_entry(entry);
        compiled.deny_.push_back(*name);
    }
    return compiled;
}

// Order is kept, so when a name appears in several scopes, the earlier scope's rule decides.
SpawnScope SpawnScope::joined(std::span<const SpawnScope* const> scopes) {
    SpawnScope all;
    for (const auto* scope : scopes) {
        all.allow_.insert(all.allow_.end(), scope->allow_.begin(), scope->allow_.end());
        all.deny_.insert(all.deny_.end(), scope->deny_.begin(), scope->deny_.end());
    }
    return all;
}

Result<std::shared_ptr<const acl::CompiledScope>> compile_spawn_scope(const acl::CommandScope& scope) {
    auto compiled = SpawnScope::compile(scope);
    if (!compiled) return compiled.error();
    return std::shared_ptr<const acl::CompiledScope>(std::make_shared<const SpawnScope>(std::move(compiled.value())));
}

Result<ScopedCommand> check_spawn(const SpawnScope& scope, const SpawnRequest& request) {
    // Only the first rule with the name counts. With rules {name "x", sidecar false} and {name
    // "x", sidecar true}, a sidecar request for "x" finds the first rule and fails on the flag.
    auto rule = std::find_if(scope.allow_.begin(), scope.allow_.end(),
                             [&](const auto& candidate) { return candidate->name == request.program; });
    // A deny entry from any joined scope overrides an allow. Unknown and denied programs get the
    // same message.
    if (rule == scope.allow_.end() ||
        std::find(scope.deny_.begin(), scope.deny_.end(), request.program) != scope.deny_.end())
        return Error{"Scoped command " + std::string(request.program) + " not found"};
    if ((*rule)->sidecar != request.sidecar)
        return Error{"The scoped command was called with the improper sidecar flag set"};

    const auto& validators = (*rule)->args;
    // A rule without validators allows the program with no arguments. With the validator "-v" and
    // the args ["-v","x"], the command keeps only ["-v"].
    for (std::size_t position = 0; position < validators.size(); ++position) {
        const Validator& validator = validators[position];
        if (position >= request.args.size())
            return Error{"Scoped command argument at position " + std::to_string(position) +
                         " must match regex validation " + validator.enclosed() + " but it was not found"};
        if (!validator.matches(request.args[position]))
            return Error{"Scoped command argument at position " + std::to_string(position) +
                         " was found, but failed regex validation " + validator.enclosed()};
    }
    return ScopedCommand{.program = request.program,
                         .sidecar = request.sidecar,
                         .args = request.args.first(validators.size())};
}

}  // namespace trellis::plugins::shell
