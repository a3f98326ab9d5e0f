// The access check of one request against the host's grant table, next to the bare search of
// the ordered map by key that it has to do anyway.

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "lib/host.hpp"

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

}  // namespace
