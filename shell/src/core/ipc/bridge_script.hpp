#pragma once
// The page side of the bridge: the script that gives the app's own pages
// `window.__trellisBridge__`, and the bodies of the functions that deliver the shell's pushes.

#include <string>
#include <string_view>

#include "ipc/invoke_key.hpp"
#include "trellis/backend.hpp"
#include "trellis/ipc.hpp"

namespace trellis::ipc {

std::string bridge_script(const InvokeKey& key);

// The body of a function with the arguments `id` (a callback id) and, for RunCallback,
// `payload` (JSON text).
std::string_view push_body(PagePush::Kind kind);

}  // namespace trellis::ipc
