/*
 * Builds and runs the application shell. Builder gathers plug-ins, an invoke handler and a setup
 * hook. build() generates the invoke key, creates the App with its runtime, initialises the
 * backend and then sets up each plug-in in order; the first failure ends the build with an error.
 * App::run hands control to the backend loop: on_ready creates the windows and runs the setup
 * hook, events go to the plug-ins and then the run callback, and every exit request goes through
 * one once-only path that can restart the program after the loop returns.
 */
#include "trellis/app.hpp"

#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "runtime.hpp"
#include "trellis/backend.hpp"
#include "trellis/executable.hpp"
#include "trellis/fatal.hpp"

extern char** environ;

namespace trellis {

// state_ starts as an empty registry; build moves it into the App, together with plugins_.
Builder::Builder() : state_(std::make_unique<StateRegistry>()), invoke_handler_(nullptr), setup_hook_(nullptr) {}
Builder::~Builder() = default;
Builder::Builder(Builder&&) noexcept = default;

Builder& Builder::plugin(std::unique_ptr<Plugin> plugin) {
    // A plug-in with the same name is replaced, and the new one goes to the end of the order.
    // Adding "fs" twice keeps only the second.
    std::erase_if(plugins_, [&](const auto& p) { return p->name() == plugin->name(); });
    plugins_.push_back(std::move(plugin));
    return *this;
}

Builder& Builder::invoke_handler(InvokeHandler handler) {
    invoke_handler_ = handler;
    return *this;
}

Builder& Builder::setup(SetupHook hook) {
    setup_hook_ = hook;
    return *this;
}

std::vector<std::string> Builder::plugin_names() const {
    std::vector<std::string> names;
    for (const auto& p : plugins_) names.emplace_back(p->name());
    return names;
}

std::vector<acl::PermissionCatalogue> Builder::catalogues() const {
    std::vector<acl::PermissionCatalogue> catalogues;
    for (const auto& p : plugins_)
        if (auto make = p->permissions()) catalogues.push_back(make());
    return catalogues;
}

Result<std::unique_ptr<App>> Builder::build(AppManifest manifest, std::unique_ptr<Backend> backend) {
    // If key generation fails, nothing else is created.
    auto key = ipc::InvokeKey::generate();
    if (!key) return key.error();
    // state_ and plugins_ are moved into the App, so this Builder no longer holds them.
    std::unique_ptr<App> app(new App(std::move(manifest), std::move(state_), std::move(plugins_), invoke_handler_,
                                     setup_hook_, std::move(backend), std::move(*key)));
    // The backend is initialised with the runtime before any plug-in is set up. On failure the App
    // is destroyed as the function returns.
    if (auto loop = app->backend_->init(*app->runtime_); !loop) return loop.error();
    // Plug-ins are set up in registration order. The first failure returns an error naming that
    // plug-in, and the whole App is dropped.
    for (const auto& plugin : app->plugins_) {
        if (auto setup = plugin->setup(*app); !setup)
            return Error{"plug-in \"" + std::string(plugin->name()) + "\" failed to set up: " +
                         setup.error().message};
    }
    return app;
}

App::App(AppManifest manifest, std::unique_ptr<StateRegistry> state,
         std::vector<std::unique_ptr<Plugin>> plugins, InvokeHandler invoke_handler,
         SetupHook setup_hook, std::unique_ptr<Backend> backend, ipc::InvokeKey key)
    : manifest_(std::move(manifest)),
      state_(std::move(state)),
      plugins_(std::move(plugins)),
      invoke_handler_(invoke_handler),
      setup_hook_(setup_hook),
      backend_(std::move(backend)),
      runtime_(std::make_unique<detail::Runtime>(*this, std::move(key))) {}

App::~App() = default;

Plugin* App::plugin(std::string_view name) const {
    // A linear search by name; the result is null when no plug-in has that name.
    auto it = std::find_if(plugins_.begin(), plugins_.end(), [&](const auto& p) { return p->name() == name; });
    return it == plugins_.end() ? nullptr : it->get();
}

Result<void> App::add_plugin(std::unique_ptr<Plugin> plugin) {
    // Setup runs before the plug-in is stored. On failure the new plug-in is discarded and any
    // existing one with that name is kept.
    if (auto setup = plugin->setup(*this); !setup) return setup;
    std::erase_if(plugins_, [&](const auto& p) { return p->name() == plugin->name(); });
    plugins_.push_back(std::move(plugin));
    return {};
}

std::vector<std::string> App::page_scripts() const {
    std::vector<std::string> scripts;
    for (const auto& plugin : plugins_)
        for (const auto& script : plugin->page_scripts()) scripts.push_back("(function () { " + script + " })();");
    return scripts;
}

// With no handler set, the result is false, which the dispatcher reports as "not found".
bool App::handle_invoke(InvokeRequest& request) { return invoke_handler_ && invoke_handler_(request); }

Plugin* App::command_group(std::string_view name) const {
    // Groups known to the runtime take precedence over a plug-in with the same name.
    if (Plugin* group = runtime_->group(name)) return group;
    return plugin(name);
}

void App::push(const PageRef& page, PagePush push) {
    // A push to a page that has gone is dropped without notice.
    if (runtime_->alive(page)) backend_->push(page, std::move(push));
}

void App::choose_files(const PageRef& page, FileChooserOptions options, FileChoiceHandler done) {
    // When the page has gone, done is called at once with an error and the backend is never asked.
    if (!runtime_->alive(page)) return done(Error{"the page has gone"});
    backend_->choose_files(page, std::move(options), std::move(done));
}

void App::dispatch(const RunEvent& event) {
    // Plug-ins see each event first, in order, and the run callback sees it last.
    for (const auto& plugin : plugins_) plugin->on_event(*this, event);
    if (callback_) callback_(*this, event);
}

void App::on_ready() {
    // Only windows marked create are opened. Any failure ends the process through fatal.
    for (const auto& window : manifest_.config.windows) {
        if (!window.create) continue;
        if (auto created = backend_->create_window(window); !created)
            fatal("Failed to setup app: " + created.error().message);
    }
    // The setup hook runs after the windows exist and before Ready is dispatched.
    if (setup_hook_) {
        if (auto setup = setup_hook_(*this); !setup)
            fatal("Failed to setup app: error encountered during setup hook: " + setup.error().message);
    }
    dispatch(run_event::Ready{});
}

void App::on_exit_requested(std::optional<int> code) {
    // Once exiting_ is set, later calls return at once. The order is ExitRequested, then Exit,
    // then the backend quits with the given code or 0.
    if (exiting_) return;
    dispatch(run_event::ExitRequested{code});
    exiting_ = true;
    dispatch(run_event::Exit{});
    backend_->quit(code.value_or(0));
}

void App::report(const RunEvent& event) {
    // An ExitRequested from the backend takes the same once-only exit path instead of going
    // straight to listeners.
    if (auto* exit = std::get_if<run_event::ExitRequested>(&event))
        on_exit_requested(exit->code);
    else
        dispatch(event);
}

detail::Runtime& detail::runtime_of(App& app) { return *app.runtime_; }

void App::exit(int code) {
    // The exit is posted through the backend rather than run inside the caller.
    post([this, code] { on_exit_requested(code); });
}

void App::restart() {
    // run() reads this flag after the backend loop returns. A restart exits with code 0.
    restart_pending_ = true;
    on_exit_requested(0);
}

void App::post(std::function<void()> task) { backend_->post(std::move(task)); }

namespace {

// Starts this program again with the arguments it was started with.
void start_again() {
    std::vector<std::string> args = program_arguments();
    std::vector<char*> argv;
    // argv points into the strings in args, so args must stay alive until the spawn. posix_spawn
    // needs the list to end in a null pointer.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    // On Linux, /proc/self/exe names the running executable. A failure is only printed, and this
    // process still exits.
    if (posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv.data(), environ) != 0)
        std::perror("restart failed");
}

}  // namespace

void App::run(RunCallback callback) {
    callback_ = std::move(callback);
    // This call blocks until the backend quits. The backend calls on_ready once its loop is ready.
    int code = backend_->run([this] { on_ready(); });
    // The new instance is spawned before this process ends.
    if (restart_pending_) start_again();
    // Flushes every stdio stream, because _Exit does not.
    std::fflush(nullptr);
    // Worker threads may still be running: end without static destructors.
    std::_Exit(code);
}

}  // namespace trellis
