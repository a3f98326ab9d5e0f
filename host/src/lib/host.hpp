#pragma once
// The host's entry points and the callbacks it installs in the window shell.

#include <memory>
#include <string>
#include <vector>

#include "trellis/app.hpp"
#include "trellis/manifest.hpp"
#include "trellis/plugins/single_instance_claim.hpp"

namespace app_lib {

// The host after the entry's claim: `claimed` is the application that owns the name.
int process_entry(int argc, char** argv, trellis::plugins::single_instance::Primary claimed);
[[noreturn]] void app_main(trellis::plugins::single_instance::Primary claimed);
[[noreturn]] void run(trellis::plugins::single_instance::Primary claimed);

// Steps of run, apart so that a test build can arrange a fault between them. Without `claimed`
// the single-instance plug-in asks for the name itself while the app is built (test builds,
// which are one executable).
trellis::Builder assemble();
trellis::Builder assemble(trellis::plugins::single_instance::Primary claimed);
// Without `assets`, the web UI embedded in the host.
[[noreturn]] void launch(trellis::Builder builder);
[[noreturn]] void launch(trellis::Builder builder, trellis::AssetSet assets);
// The manifest that launch builds, and launch with it, so that a test build can change a setting
// in between (the shipped host never does).
trellis::AppManifest build_manifest(const trellis::Builder& builder, trellis::AssetSet assets);
[[noreturn]] void launch(trellis::Builder builder, trellis::AppManifest manifest);

// The plug-ins that setup_host adds once the loop runs, beside those of assemble().
std::vector<std::unique_ptr<trellis::Plugin>> run_time_plugins();
// The catalogues of the builder's plug-ins and of the run-time ones: the manifest's.
std::vector<trellis::acl::PermissionCatalogue> plugin_catalogues(const trellis::Builder& builder);

// Builds everything the host is built with, with the plug-ins' catalogues; runs on the manifest
// thread.
trellis::AppManifest build_generated_context(trellis::AssetSet assets,
                                             std::vector<trellis::acl::PermissionCatalogue> plugin_catalogues);

bool invoke_handler_shim(trellis::InvokeRequest& request);
bool handle_invoke(trellis::InvokeRequest& request);
trellis::Result<void> setup_host(trellis::App& app);
void stop_sidecar_on_exit(trellis::App& app, const trellis::RunEvent& event);
void handle_second_instance(trellis::App& app, std::vector<std::string> args, std::string cwd);
void handle_deep_link(trellis::App& app, const trellis::Event& event);

}  // namespace app_lib
