#pragma once
// What the application needs of a platform: an event loop on the main thread and windows with
// web views. The GTK back-end is the real one; tests may bring their own.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "trellis/config.hpp"
#include "trellis/ipc.hpp"
#include "trellis/result.hpp"
#include "trellis/run_event.hpp"

namespace trellis {

class App;

class Backend {
public:
    virtual ~Backend() = default;

    // Creates the event loop on the calling thread.
    virtual Result<void> init(App& app) = 0;
    virtual Result<void> create_window(const WindowConfig& window) = 0;
    // Runs the loop; `on_start` runs once from inside it. Returns the loop's exit code.
    virtual int run(std::function<void()> on_start) = 0;
    // Ends the loop with the code (main thread).
    virtual void quit(int code) = 0;
    // Runs `task` on the main thread (safe from any thread).
    virtual void post(std::function<void()> task) = 0;
    // Delivers a push to the page's web view (main thread; the page is alive). A back-end without
    // pages has nothing to deliver to.
    virtual void push(const PageRef&, PagePush) {}

    // Window requests by label (main thread). A back-end without windows has none of any label.
    virtual bool has_window(std::string_view) const { return false; }
    // Restores a minimized window.
    virtual Result<void> unminimize(std::string_view label) { return no_window(label); }
    // Brings the window to the front with the keyboard focus when it is visible, not minimized and
    // not already the foreground window; otherwise does nothing.
    virtual Result<void> set_focus(std::string_view label) { return no_window(label); }

protected:
    // Back-ends report run events through this.
    static void report(App& app, const RunEvent& event);
    static Error no_window(std::string_view label) { return Error{"no window labelled \"" + std::string(label) + "\""}; }
};

std::unique_ptr<Backend> make_gtk_backend();

}  // namespace trellis
