/*
 * Shows GTK's native file chooser for files or a folder and hands the chosen paths to a handler
 * once it answers. choose_files builds and configures the chooser, turns each filter's extensions
 * into case-blind glob patterns and picks where it starts. It then moves the chooser and the
 * handler into a heap Pending that the response signal carries. on_response takes that Pending
 * back, so both are freed after the response. An accepted dialog yields a list of paths; any other
 * answer yields a choice with no value.
 */
#include "file_chooser.hpp"

#include <cctype>
#include <memory>
#include <string>

#include "trellis/glib/handle.hpp"

namespace trellis::gtk {
namespace {

// Frees each name with g_free and then the list itself, since gtk_file_chooser_get_filenames hands
// over both.
void free_names(GSList* names) { g_slist_free_full(names, g_free); }
using NamesPtr = glib::GPtr<GSList, free_names>;

// One chooser on screen and whom to tell when it closes.
struct Pending {
    // Holds the only reference to the chooser, which keeps the dialog alive until its response
    // arrives.
    glib::GObjectPtr<GtkFileChooserNative> chooser;
    FileChoiceHandler done;
};

// Matches the extension in any case, as a person who named the file may have written it.
std::string extension_pattern(const std::string& extension) {
    // A lone star keeps every file, so it is passed through as is; otherwise it would be escaped
    // into a pattern matching only a literal star extension.
    if (extension == "*") return "*";
    std::string pattern = "*.";
    // Example: "Png" becomes "*.[pP][nN][gG]" and "tar.gz" becomes "*.[tT][aA][rR].[gG][zZ]"; the
    // unsigned char keeps isalpha, tolower and toupper defined for bytes above 127.
    for (unsigned char c : extension) {
        if (std::isalpha(c)) {
            pattern += '[';
            pattern += static_cast<char>(std::tolower(c));
            pattern += static_cast<char>(std::toupper(c));
            pattern += ']';
        } else if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') {
            // Glob metacharacters are escaped, so the extension is matched literally.
            pattern += '\\';
            pattern += static_cast<char>(c);
        } else {
            pattern += static_cast<char>(c);
        }
    }
    return pattern;
}

void add_filters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters) {
    for (const auto& filter : filters) {
        GtkFileFilter* gtk_filter = gtk_file_filter_new();  // the chooser takes it over
        gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
        for (const auto& extension : filter.extensions)
            gtk_file_filter_add_pattern(gtk_filter, extension_pattern(extension).c_str());
        gtk_file_chooser_add_filter(chooser, gtk_filter);
    }
}

void start_at(GtkFileChooser* chooser, const std::string& path) {
    if (path.empty()) return;
    // An existing folder opens as the current folder; anything else is preselected as a file name.
    if (g_file_test(path.c_str(), G_FILE_TEST_IS_DIR))
        gtk_file_chooser_set_current_folder(chooser, path.c_str());
    else
        gtk_file_chooser_set_filename(chooser, path.c_str());
}

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
    // Takes back ownership of the Pending released in choose_files, so the chooser and handler are
    // freed when this returns.
    std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
    FileChoice choice;
    // Only an accept fills the choice; a cancel or a closed dialog leaves it without a value.
    if (response == GTK_RESPONSE_ACCEPT) {
        NamesPtr names(gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog)));
        // Engaged before the loop, so an accept that returns no names still gives an empty list
        // rather than no choice.
        choice.emplace();
        for (GSList* name = names.get(); name; name = name->next) choice->emplace_back(static_cast<char*>(name->data));
    }
    pending->done(std::move(choice));
}

}  // namespace

void choose_files(GtkWindow* parent, const FileChooserOptions& options, FileChoiceHandler done) {
    const bool folders = options.pick == FileChooserOptions::Pick::Folder;
    auto chooser = glib::GObjectPtr<GtkFileChooserNative>::adopt(gtk_file_chooser_native_new(
        options.title.empty() ? nullptr : options.title.c_str(), parent,
        folders ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr));
    auto* file_chooser = GTK_FILE_CHOOSER(chooser.get());
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser.get()), TRUE);
    // Restricted to local files, so every answer is a file-system path that get_filenames can
    // return.
    gtk_file_chooser_set_local_only(file_chooser, TRUE);
    gtk_file_chooser_set_select_multiple(file_chooser, options.count == FileChooserOptions::Count::Many);
    add_filters(file_chooser, options.filters);
    start_at(file_chooser, options.default_path);

    // Taken before the chooser is moved into Pending, which leaves chooser empty.
    auto* dialog = GTK_NATIVE_DIALOG(chooser.get());
    auto pending = std::make_unique<Pending>(Pending{.chooser = std::move(chooser), .done = std::move(done)});
    // Ownership of the Pending travels with the signal and is reclaimed in on_response.
    g_signal_connect(dialog, "response", G_CALLBACK(on_response), pending.release());
    gtk_native_dialog_show(dialog);
}

}  // namespace trellis::gtk
