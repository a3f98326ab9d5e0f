// The access check of one request against the host's grant table, next to the bare search of
// the ordered map by key that it has to do anyway; and the spawn scope's check of the page's
// start of the agent, next to RE2 matching the two arguments alone (FullMatch, and the bare
// whole match that the check calls). Compare with --benchmark_enable_random_interleaving on a
// busy machine.

#include <benchmark/benchmark.h>
#include <re2/re2.h>
#include <nlohmann/json.hpp>

#include "lib/host.hpp"
#include "shell/plugins/shell/src/validator.hpp"
#include "trellis/plugins/shell/spawn_scope.hpp"

namespace {

const trellis::acl::GrantTable& table() {
    static const trellis::AppManifest manifest = app_lib::build_generated_context({}, app_lib::plugin_catalogues(app_lib::assemble()));
    return manifest.acl.grants;
}

constexpr std::string_view granted = "plugin:window|set_focus";

void map_search(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(table().allowed.find(granted));
}
BENCHMARK(map_search);

void admit_granted(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(
            trellis::acl::admit(table(), {.command = granted, .window = "main", .webview = "main", .local = true}));
}
BENCHMARK(admit_granted);

void admit_refused(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(trellis::acl::admit(
            table(), {.command = "plugin:window|maximize", .window = "main", .webview = "main", .local = true}));
}
BENCHMARK(admit_refused);

// The page's start of the agent, through the agent rule as the grants hold it compiled.
const trellis::plugins::shell::SpawnScope& agent_rule() {
    return dynamic_cast<const trellis::plugins::shell::SpawnScope&>(*table().command_scopes.at(1).compiled);
}

const std::vector<std::string> agent_args = {"--port", "0"};

// The rule's two expressions, compiled as the rule compiles them.
struct AgentExpressions {
    trellis::Result<trellis::plugins::shell::Validator> port = trellis::plugins::shell::Validator::compile("--port");
    trellis::Result<trellis::plugins::shell::Validator> number = trellis::plugins::shell::Validator::compile(R"(\d+)");
};

void spawn_bare_full_match(benchmark::State& state) {
    const AgentExpressions rule;
    for (auto _ : state)
        benchmark::DoNotOptimize(RE2::FullMatch(agent_args[0], rule.port->expression()) &&
                                 RE2::FullMatch(agent_args[1], rule.number->expression()));
}
BENCHMARK(spawn_bare_full_match);

// The whole match without FullMatch's layer for submatches, as the check matches.
void spawn_bare_match(benchmark::State& state) {
    const AgentExpressions rule;
    auto whole = [](const RE2& expression, const std::string& text) {
        return expression.Match(text, 0, text.size(), RE2::ANCHOR_BOTH, nullptr, 0);
    };
    for (auto _ : state)
        benchmark::DoNotOptimize(whole(rule.port->expression(), agent_args[0]) &&
                                 whole(rule.number->expression(), agent_args[1]));
}
BENCHMARK(spawn_bare_match);

void spawn_check(benchmark::State& state) {
    const auto& rule = agent_rule();
    for (auto _ : state)
        benchmark::DoNotOptimize(trellis::plugins::shell::check_spawn(
            rule, {.program = "binaries/mondrevix-agent", .sidecar = true, .args = agent_args}));
}
BENCHMARK(spawn_check);

}  // namespace
