#pragma once

#include <gtk/gtk.h>

#include "trellis/file_chooser.hpp"

namespace trellis::gtk {

// Shows a file chooser modal to `parent` and returns at once; `done` runs on the main loop once
// the person has chosen, cancelled or closed it. Main thread.
void choose_files(GtkWindow* parent, const FileChooserOptions& options, FileChoiceHandler done);

}  // namespace trellis::gtk
