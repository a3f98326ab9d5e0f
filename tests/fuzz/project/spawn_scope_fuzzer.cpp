// Fuzzes the spawn scope: the agent rule against arbitrary requests, whose answer must be the one
// the rule reads as, and a rule of an arbitrary validator, which must compile or be refused with
// its text. Input: one flags byte (bit 0: the request asks for a sidecar), then the validator,
// the program and the arguments, separated by newlines.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>
#include <nlohmann/json.hpp>

#include "trellis/plugins/shell/spawn_scope.hpp"

namespace {

using namespace trellis::plugins::shell;

constexpr std::string_view agent = "binaries/mondrevix-agent";

void require(bool condition) {
    if (!condition) std::abort();
}

SpawnScope compiled(const trellis::acl::CommandScope& scope) {
    auto rules = SpawnScope::compile(scope);
    if (!rules) std::abort();
    return std::move(rules.value());
}

std::string missing(std::size_t position, std::string_view validation) {
    return "Scoped command argument at position " + std::to_string(position) + " must match regex validation " +
           std::string(validation) + " but it was not found";
}

std::string mismatch(std::size_t position, std::string_view validation) {
    return "Scoped command argument at position " + std::to_string(position) +
           " was found, but failed regex validation " + std::string(validation);
}

// What the agent rule answers, read from the rule by hand: empty when it allows the request.
std::string agent_rule_answer(const SpawnRequest& request) {
    if (request.program != agent) return "Scoped command " + std::string(request.program) + " not found";
    if (!request.sidecar) return "The scoped command was called with the improper sidecar flag set";
    if (request.args.empty()) return missing(0, "^--port$");
    if (request.args[0] != "--port") return mismatch(0, "^--port$");
    if (request.args.size() < 2) return missing(1, R"(^\d+$)");
    const auto& port = request.args[1];
    bool digits = !port.empty() && port.find_first_not_of("0123456789") == std::string::npos;
    return digits ? std::string() : mismatch(1, R"(^\d+$)");
}

std::string_view next_field(std::string_view& input) {
    auto end = input.find('\n');
    auto field = input.substr(0, end);
    input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
    return field;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const SpawnScope agent_rule = compiled({.allow = {{
                                                       {"args", {{{"validator", "--port"}}, {{"validator", R"(\d+)"}}}},
                                                       {"name", agent},
                                                       {"sidecar", true},
                                                   }}});
    if (size == 0) return 0;
    std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string expression(next_field(input));
    const std::string program(next_field(input));
    std::vector<std::string> args;
    while (!input.empty()) args.emplace_back(next_field(input));
    const SpawnRequest request{.program = program, .sidecar = (data[0] & 1) != 0, .args = args};

    auto answer = check_spawn(agent_rule, request);
    auto expected = agent_rule_answer(request);
    if (expected.empty()) {
        require(answer && answer->program == program && answer->args.data() == args.data() && answer->args.size() == 2);
    } else {
        require(!answer && answer.error().message == expected);
    }

    const trellis::acl::CommandScope own{
        .allow = {{{"args", {{{"validator", expression}}}}, {"name", program}, {"sidecar", request.sidecar}}}};
    auto rules = SpawnScope::compile(own);
    if (!rules) {
        require(rules.error().message.starts_with("Invalid scoped command "));
        return 0;
    }
    auto own_answer = check_spawn(*rules, request);
    const std::string enclosed = "^" + expression + "$";
    if (own_answer)
        require(!args.empty() && own_answer->args.size() == 1);
    else
        require(own_answer.error().message == (args.empty() ? missing(0, enclosed) : mismatch(0, enclosed)));
    return 0;
}
