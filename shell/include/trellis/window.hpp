#pragma once
// A window of the application, found by its label, and what the application may ask of it.
// Requests made on the main thread take effect at once; made on another thread they are queued
// to the main thread and carried out there in the order given (their outcome is then not
// reported).

#include <string>

#include "trellis/result.hpp"

namespace trellis {

class App;

class Window {
public:
    const std::string& label() const { return label_; }

    // Restores the window when it is minimized.
    Result<void> unminimize();
    // Brings the window to the front with the keyboard focus, but only when it is visible, not
    // minimized and not already the foreground window; otherwise nothing happens.
    Result<void> set_focus();

private:
    friend class App;
    Window(App& app, std::string label) : app_(&app), label_(std::move(label)) {}

    App* app_;
    std::string label_;
};

}  // namespace trellis
