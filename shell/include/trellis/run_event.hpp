#pragma once

#include <optional>
#include <string>
#include <variant>

namespace trellis {

namespace run_event {
// The event loop is ready: windows exist and the setup hook has run.
struct Ready {};
// Something asked the loop to end; `code` is absent when the last window closed.
struct ExitRequested {
    std::optional<int> code;
};
// The loop is about to end; after the callbacks the process exits.
struct Exit {};
enum class WindowEventKind { CloseRequested, Destroyed, Focused, Unfocused };
struct WindowEvent {
    std::string label;
    WindowEventKind kind;
};
}  // namespace run_event

using RunEvent = std::variant<run_event::Ready, run_event::ExitRequested, run_event::Exit,
                              run_event::WindowEvent>;

}  // namespace trellis
