#pragma once
// The one road from a GLib error to the project's Error.

#include "trellis/glib/handle.hpp"
#include "trellis/result.hpp"

namespace trellis::glib {

// The error's message; `fallback` when the call failed without saying why.
inline Error to_error(const GErrorPtr& error, const char* fallback = "an unknown failure") {
    return Error{error && error->message ? error->message : fallback};
}

}  // namespace trellis::glib
