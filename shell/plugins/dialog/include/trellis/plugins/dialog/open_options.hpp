#pragma once

#include <nlohmann/json.hpp>

#include "trellis/file_chooser.hpp"
#include "trellis/ipc.hpp"

namespace trellis::plugins::dialog {

// The chooser that "open" asks for: its "options" argument ("title", "multiple", "directory",
// "defaultPath", "filters" of {"name", "extensions"}), each member optional; a member of the
// wrong type is an error that names it. Safe from any thread.
Result<FileChooserOptions> open_options(const InvokeRequest& request);

// The answer to the page: null when cancelled, else the path, or the list of paths for "multiple".
nlohmann::json open_answer(const FileChooserOptions& options, const FileChoice& choice);

}  // namespace trellis::plugins::dialog
