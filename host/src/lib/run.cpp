/*
 * Builds and runs the desktop host. process_entry installs the fatal handlers, and run assembles a
 * trellis::Builder with its plug-ins, managed state, invoke handler and setup hook. launch then
 * makes the app manifest from the embedded assets and from the permission catalogues of both the
 * builder's plug-ins and the run-time updater. The manifest is built on a separate pthread with an
 * 8 MiB stack while the caller blocks. A generation that throws ends the process with
 * fatal_exit_code, a failed build is fatal, and the built app runs with stop_sidecar_on_exit as
 * its event callback.
 */
#include <pthread.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>

#include "host.hpp"
#include "mondrevix_assets.hpp"
#include "sidecar.hpp"
#include "trellis/backend.hpp"
#include "trellis/fatal.hpp"
#include "trellis/plugins/deep_link.hpp"
#include "trellis/plugins/dialog.hpp"
#include "trellis/plugins/log.hpp"
#include "trellis/plugins/opener.hpp"
#include "trellis/plugins/process.hpp"
#include "trellis/plugins/shell.hpp"
#include "trellis/plugins/single_instance.hpp"
#include "trellis/plugins/updater.hpp"
#include "vault/vault.hpp"

namespace app_lib {
namespace {

// 8 * 1024 * 1024 bytes is 8 MiB; the fatal message below quotes this size, so the two must change
// together.
constexpr std::size_t manifest_stack_size = 8 * 1024 * 1024;

// Shared between the launching thread and the worker. The worker moves assets and catalogues out
// and sets manifest only on success, so an empty manifest after the join means the build failed.
struct ManifestJob {
    trellis::AssetSet assets;
    std::vector<trellis::acl::PermissionCatalogue> catalogues;
    std::optional<trellis::AppManifest> manifest;
};

trellis::AppManifest context_thread_body(ManifestJob& job) {
    return build_generated_context(std::move(job.assets), std::move(job.catalogues));
}

// Exceptions are caught here and reported on stderr rather than leaving the thread's start
// routine; manifest stays empty so the waiting thread can tell.
void* manifest_thread(void* data) {
    auto& job = *static_cast<ManifestJob*>(data);
    pthread_setname_np(pthread_self(), "gen-context");
    try {
        job.manifest = context_thread_body(job);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "thread 'gen-context' failed: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "thread 'gen-context' failed\n");
    }
    return nullptr;
}

// The manifest is built on a thread of its own with a large stack; the main thread waits.
trellis::AppManifest manifest_on_thread(trellis::AssetSet assets, std::vector<trellis::acl::PermissionCatalogue> catalogues) {
    // The job lives in this frame, and the worker can use its address only because pthread_join
    // below returns before the frame ends.
    ManifestJob job{std::move(assets), std::move(catalogues), std::nullopt};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, manifest_stack_size);
    pthread_t thread;
    int error = pthread_create(&thread, &attributes, manifest_thread, &job);
    // The attributes are needed only by pthread_create, so they are released before the join.
    pthread_attr_destroy(&attributes);
    if (error != 0) trellis::fatal(std::string("unable to create thread with 8MiB stack: ") + std::strerror(error));
    pthread_join(thread, nullptr);
    // _Exit runs no destructors or atexit handlers, which is why stderr is flushed by hand first.
    if (!job.manifest) {
        std::fputs("creating the generated context panicked\n", stderr);
        std::fflush(stderr);
        std::_Exit(trellis::fatal_exit_code);
    }
    return std::move(*job.manifest);
}

// The plug-ins, in order, after the single instance. Those that setup_host adds while the app
// runs are in run_time_plugins.
trellis::Builder assemble_with(std::unique_ptr<trellis::Plugin> single_instance) {
    namespace plugins = trellis::plugins;
    trellis::Builder builder;
    builder.plugin(std::move(single_instance))
        .plugin(plugins::deep_link::init())
        .plugin(plugins::opener::init({.open_js_links_on_click = true}))
        .plugin(plugins::shell::init())
        .plugin(plugins::log::init({.level = plugins::log::LevelFilter::Info}))
        .plugin(plugins::process::init())
        .plugin(plugins::dialog::init());
    // Setup and shutdown reach Sidecar and the watcher reaches SidecarState through app.state; the
    // Vault is built with the credential-store backend.
    builder.manage<Sidecar>().manage<SidecarState>().manage<vault::Vault>(vault::credential_backend());
    builder.invoke_handler(invoke_handler_shim);
    builder.setup(setup_host);
    return builder;
}

}  // namespace

// The entry has reserved the standard streams before it asked for the name.
int process_entry(int, char**, trellis::plugins::single_instance::Primary claimed) {
    trellis::install_fatal_handlers();
    app_main(std::move(claimed));
}

void app_main(trellis::plugins::single_instance::Primary claimed) { run(std::move(claimed)); }

void run(trellis::plugins::single_instance::Primary claimed) { launch(assemble(std::move(claimed))); }

trellis::Builder assemble() { return assemble_with(trellis::plugins::single_instance::init(handle_second_instance)); }

trellis::Builder assemble(trellis::plugins::single_instance::Primary claimed) {
    return assemble_with(trellis::plugins::single_instance::init(handle_second_instance, std::move(claimed)));
}

// These instances are made only so their permissions can be read, then dropped; setup_host adds
// its own updater while the app runs.
std::vector<std::unique_ptr<trellis::Plugin>> run_time_plugins() {
    std::vector<std::unique_ptr<trellis::Plugin>> plugins;
    plugins.push_back(trellis::plugins::updater::init());
    return plugins;
}

// The builder's catalogues plus one more for each run-time plug-in whose permissions() gives a
// maker.
std::vector<trellis::acl::PermissionCatalogue> plugin_catalogues(const trellis::Builder& builder) {
    auto catalogues = builder.catalogues();
    for (const auto& plugin : run_time_plugins())
        if (auto make = plugin->permissions()) catalogues.push_back(make());
    return catalogues;
}

void launch(trellis::Builder builder) { launch(std::move(builder), embedded_assets()); }

trellis::AppManifest build_manifest(const trellis::Builder& builder, trellis::AssetSet assets) {
    return manifest_on_thread(std::move(assets), plugin_catalogues(builder));
}

// Chain of overloads: embedded assets, then the manifest, then the built app.
void launch(trellis::Builder builder, trellis::AssetSet assets) {
    trellis::AppManifest manifest = build_manifest(builder, std::move(assets));
    launch(std::move(builder), std::move(manifest));
}

void launch(trellis::Builder builder, trellis::AppManifest manifest) {
    auto app = builder.build(std::move(manifest), trellis::make_gtk_backend());
    if (!app) trellis::fatal("error while building mondrevix desktop: " + app.error().message);
    // stop_sidecar_on_exit receives every run event and acts only on the exit ones.
    app.value()->run(stop_sidecar_on_exit);
}

bool invoke_handler_shim(trellis::InvokeRequest& request) { return handle_invoke(request); }

}  // namespace app_lib
