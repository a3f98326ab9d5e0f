#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "lib/host.hpp"
#include "trellis/backend.hpp"
#include "trellis/fatal.hpp"
#include "median.hpp"

// Runs a bench's own pages with the host's plug-ins and their grants until the page has reported
// and the bench has ended the app.
inline void run_page_bench(trellis::Builder& builder, trellis::AssetSet pages) {
    auto app = builder.build(
        app_lib::build_generated_context(std::move(pages), app_lib::plugin_catalogues(app_lib::assemble())),
        trellis::make_gtk_backend());
    if (!app) trellis::fatal(app.error().message);
    app.value()->run([](trellis::App&, const trellis::RunEvent&) {});
}

// The medians of two ways that a page ran in pairs of rounds, `results[way]` holding each round's
// figure; the first round is a warm-up. `ratio` is the median of each round's first / second.
struct PairedRounds {
    double first;
    double second;
    double ratio;
};

inline PairedRounds paired_rounds(const nlohmann::json& results, const std::string& first, const std::string& second,
                                  int rounds) {
    std::vector<double> a, b, ratios;
    for (int r = 1; r < rounds; ++r) {
        a.push_back(results[first][r].get<double>());
        b.push_back(results[second][r].get<double>());
        ratios.push_back(a.back() / b.back());
    }
    return {median(a), median(b), median(ratios)};
}
