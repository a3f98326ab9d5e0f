#pragma once

#include "lib/host.hpp"
#include "trellis/backend.hpp"
#include "trellis/fatal.hpp"

// Runs a bench's own pages with the host's plug-ins and their grants until the page has reported
// and the bench has ended the app.
inline void run_page_bench(trellis::Builder& builder, trellis::AssetSet pages) {
    auto app = builder.build(
        app_lib::build_generated_context(std::move(pages), app_lib::plugin_catalogues(app_lib::assemble())),
        trellis::make_gtk_backend());
    if (!app) trellis::fatal(app.error().message);
    app.value()->run([](trellis::App&, const trellis::RunEvent&) {});
}
