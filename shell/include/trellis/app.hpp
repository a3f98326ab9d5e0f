#pragma once
// The application: built once from a builder and a manifest, then run until the process ends.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "trellis/events.hpp"
#include "trellis/file_chooser.hpp"
#include "trellis/ipc.hpp"
#include "trellis/manifest.hpp"
#include "trellis/plugin.hpp"
#include "trellis/resources.hpp"
#include "trellis/result.hpp"
#include "trellis/run_event.hpp"
#include "trellis/state.hpp"
#include "trellis/window.hpp"

namespace trellis {

// The window shell's own version.
inline constexpr std::string_view version = "0.1.0";

class App;
class Backend;

namespace ipc {
class InvokeKey;
}

namespace detail {
class Runtime;
// The shell's bookkeeping behind an app, for the core's own modules (their private header).
Runtime& runtime_of(App& app);
}

using SetupHook = Result<void> (*)(App&);
using RunCallback = std::function<void(App&, const RunEvent&)>;

class Builder {
public:
    Builder();
    ~Builder();
    Builder(Builder&&) noexcept;

    // Appends the plug-in; one already added under the same name is removed first.
    Builder& plugin(std::unique_ptr<Plugin> plugin);

    // Stores a value under its type; a second value of a type is fatal.
    template <class T, class... Args>
    Builder& manage(Args&&... args) {
        state_->manage<T>(std::forward<Args>(args)...);
        return *this;
    }

    Builder& invoke_handler(InvokeHandler handler);
    Builder& setup(SetupHook hook);

    // The added plug-ins, in list order.
    const std::vector<std::unique_ptr<Plugin>>& plugins() const { return plugins_; }
    // Names of the added plug-ins, in list order.
    std::vector<std::string> plugin_names() const;
    // The permission catalogues of the added plug-ins, in list order.
    std::vector<acl::PermissionCatalogue> catalogues() const;

    // Creates the event loop on the calling thread (the main thread from then on), registers the
    // shell's own command groups and sets up the plug-ins in order.
    Result<std::unique_ptr<App>> build(AppManifest manifest, std::unique_ptr<Backend> backend);

private:
    std::vector<std::unique_ptr<Plugin>> plugins_;
    std::unique_ptr<StateRegistry> state_;
    InvokeHandler invoke_handler_;
    SetupHook setup_hook_;
};

class App {
public:
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    const AppManifest& manifest() const { return manifest_; }
    const StateRegistry& states() const { return *state_; }
    template <class T>
    T& state() const { return state_->get<T>(); }
    template <class T>
    T* try_state() const { return state_->try_get<T>(); }

    Plugin* plugin(std::string_view name) const;
    const std::vector<std::unique_ptr<Plugin>>& plugins() const { return plugins_; }
    // Adds a plug-in while the app runs (main thread, not from a plug-in's own event handling):
    // its setup runs first, and a failure leaves it out. One of the same name is replaced. Its
    // page scripts reach only web views created afterwards.
    Result<void> add_plugin(std::unique_ptr<Plugin> plugin);

    // Scripts that every page of the app runs first, each already wrapped.
    std::vector<std::string> page_scripts() const;

    // Passes a command without the "plugin:" prefix to the application's handler.
    bool handle_invoke(InvokeRequest& request);

    // The shell's command group of that name, else the plug-in of that name.
    Plugin* command_group(std::string_view name) const;

    // Sends an event to every listener, of pages and of the host (emit_to: those the target
    // selects). Safe from any thread; listeners run on the main thread, in the order of sending.
    Result<void> emit(std::string_view event, nlohmann::json payload);
    Result<void> emit_to(const EventTarget& target, std::string_view event, nlohmann::json payload);
    // A host listener, which hears the event whatever its target. Safe from any thread.
    Result<EventId> listen(std::string event, EventHandler handler);
    void unlisten(EventId id);

    ResourceTable& resources() { return resources_; }

    // The window of that label, if it exists (main thread).
    std::optional<Window> get_window(std::string_view label);

    // Sends a page something unasked; nothing when its document has gone (main thread).
    void push(const PageRef& page, PagePush push);
    // Shows a file chooser modal to the page's window and returns at once; `done` runs on the main
    // thread with the choice (main thread).
    void choose_files(const PageRef& page, FileChooserOptions options, FileChoiceHandler done);

    bool on_main_thread() const { return std::this_thread::get_id() == main_thread_; }

    // Runs the loop until it ends, then ends the process with the loop's exit code.
    [[noreturn]] void run(RunCallback callback);

    // Asks the loop to end with the code (safe from any thread).
    void exit(int code);
    // Ends the loop and starts the program anew once the exit events have run (main thread).
    void restart();
    // Runs `task` on the main thread (safe from any thread).
    void post(std::function<void()> task);

private:
    friend class Builder;
    friend class detail::Runtime;
    friend detail::Runtime& detail::runtime_of(App& app);
    friend class Window;
    App(AppManifest manifest, std::unique_ptr<StateRegistry> state,
        std::vector<std::unique_ptr<Plugin>> plugins, InvokeHandler invoke_handler,
        SetupHook setup_hook, std::unique_ptr<Backend> backend, ipc::InvokeKey key);

    // A run event that the back-end reports.
    void report(const RunEvent& event);
    void dispatch(const RunEvent& event);
    void on_ready();
    void on_exit_requested(std::optional<int> code);

    AppManifest manifest_;
    std::unique_ptr<StateRegistry> state_;
    std::vector<std::unique_ptr<Plugin>> plugins_;
    InvokeHandler invoke_handler_;
    SetupHook setup_hook_;
    std::unique_ptr<Backend> backend_;
    std::unique_ptr<detail::Runtime> runtime_;
    ResourceTable resources_;
    const std::thread::id main_thread_ = std::this_thread::get_id();
    RunCallback callback_;
    bool restart_pending_ = false;
    bool exiting_ = false;
};

}  // namespace trellis
