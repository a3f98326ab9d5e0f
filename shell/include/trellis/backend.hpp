#pragma once
// What the application needs of a platform (an event loop on the main thread and windows with
// web views), and the one door through which a back-end reaches the application. The GTK
// back-end is the real one; tests may bring their own.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "trellis/config.hpp"
#include "trellis/file_chooser.hpp"
#include "trellis/ipc.hpp"
#include "trellis/result.hpp"
#include "trellis/run_event.hpp"

namespace trellis {

struct AppManifest;

// The app's own origin, which serves the embedded assets.
inline constexpr const char* app_scheme = "trellis";
inline constexpr const char* app_origin = "trellis://localhost";

// The name of the script message handler that pages post requests to.
inline constexpr const char* message_handler = "trellis";

// Every answer reaches the page as the text of the error its post is rejected with, which WebKit
// carries far more cheaply than a value: a result's JSON text as it is, a rejection's after this
// mark, which no JSON text begins with.
inline constexpr char rejection_mark = '!';

// A posted message's pending reply, which settles the promise the page's post returned. Main
// thread. Both carry JSON text, which the bridge script parses.
class PageReply {
public:
    virtual ~PageReply() = default;
    // Resolves the post with the call's result.
    virtual void resolve(const std::string& json) = 0;
    // Rejects it; the error's message is the rejection's value.
    virtual void reject(const std::string& json) = 0;
};

// The application as a back-end sees it: what it is given at start, and where it reports pages,
// messages and run events. Main thread. Later needs of the back-end become methods here.
class BackendHost {
public:
    virtual ~BackendHost() = default;

    virtual const AppManifest& manifest() const = 0;
    // The bridge, for the app's own pages only (it holds the invoke key).
    virtual std::string bridge_script() const = 0;
    // Scripts for every page, each already wrapped, run after the bridge.
    virtual std::vector<std::string> page_scripts() const = 0;
    // The body of the page function that delivers a push, with the arguments `id` and, for
    // RunCallback, `payload`.
    virtual std::string_view push_body(PagePush::Kind kind) const = 0;

    // A new web view; returns its id among the app's pages.
    virtual std::uint64_t webview_added(std::string window_label, std::string webview_label) = 0;
    // The web view shows a new document, at `url` as the web view itself tells.
    virtual void document_committed(std::uint64_t webview, std::string url) = 0;
    virtual void webview_removed(std::uint64_t webview) = 0;
    // A message the web view's page posted; false when it was dropped, leaving `reply` untouched.
    virtual bool message(std::uint64_t webview, std::string_view text, const std::shared_ptr<PageReply>& reply) = 0;
    // Window events and requests to exit.
    virtual void run_event(const RunEvent& event) = 0;
    // A navigation of a page to `url` (http, https, mailto or tel) that its window did not follow;
    // the plug-ins may take it elsewhere.
    virtual void open_elsewhere(std::string_view url) = 0;
};

class Backend {
public:
    virtual ~Backend() = default;

    // Creates the event loop on the calling thread; `host` outlives the back-end.
    virtual Result<void> init(BackendHost& host) = 0;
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
    // Shows a file chooser modal to the page's window and returns at once; `done` runs later on
    // the main thread (main thread).
    virtual void choose_files(const PageRef&, FileChooserOptions, FileChoiceHandler done) {
        done(Error{"this back-end has no file chooser"});
    }

    // Window requests by label (main thread). A back-end without windows has none of any label.
    virtual bool has_window(std::string_view) const { return false; }
    // Restores a minimized window.
    virtual Result<void> unminimize(std::string_view label) { return no_window(label); }
    // Brings the window to the front with the keyboard focus when it is visible, not minimized and
    // not already the foreground window; otherwise does nothing.
    virtual Result<void> set_focus(std::string_view label) { return no_window(label); }

protected:
    static Error no_window(std::string_view label) { return Error{"no window labelled \"" + std::string(label) + "\""}; }
};

std::unique_ptr<Backend> make_gtk_backend();

}  // namespace trellis
