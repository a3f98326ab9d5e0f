#pragma once
// The host's entry points and the callbacks it installs in the window shell.

#include <memory>
#include <string>
#include <vector>

#include "trellis/app.hpp"
#include "trellis/manifest.hpp"

namespace app_lib {

int process_entry(int argc, char** argv);
[[noreturn]] void app_main();
[[noreturn]] void run();

// Steps of run, apart so that a test build can arrange a fault between them.
trellis::Builder assemble();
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
