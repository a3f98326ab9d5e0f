/*
 * Reveals a file in the file manager. item_to_reveal checks the path and builds file URIs for the
 * item and its folder. reveal_item_in_dir then gets the session bus asynchronously and calls
 * ShowItems, and it opens the folder instead when getting the bus or the call fails. A
 * heap-allocated Reveal carries the target and the callback through the GLib callbacks: each step
 * takes ownership back from the user-data pointer and releases it only to pass it on, so it is
 * freed when the chain ends.
 */
#include "trellis/plugins/opener/reveal.hpp"

#include <gio/gio.h>

#include <filesystem>
#include <memory>
#include <system_error>

#include "launch.hpp"
#include "trellis/glib/error.hpp"

namespace trellis::plugins::opener {
namespace {

using VariantPtr = glib::GPtr<GVariant, g_variant_unref>;

// What one reveal carries from call to call on the main loop.
struct Reveal {
    RevealTarget target;
    std::function<void(Result<void>)> done;
};

std::string file_uri(const std::filesystem::path& path) {
    glib::GTextPtr uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
    // An empty string marks a path that g_filename_to_uri could not convert, and item_to_reveal
    // refuses it.
    return uri ? uri.get() : "";
}

// The file manager did not take the item: its folder at least.
void open_folder(std::unique_ptr<Reveal> reveal) { reveal->done(launch_default_handler(reveal->target.folder_uri)); }

void on_shown(GObject* bus, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Reveal> reveal(static_cast<Reveal*>(data));
    VariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, nullptr));
    // The call's error is dropped; any failed ShowItems falls back to opening the folder.
    if (!reply) return open_folder(std::move(reveal));
    reveal->done({});
}

void on_bus(GObject*, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Reveal> reveal(static_cast<Reveal*>(data));
    auto bus = glib::GObjectPtr<GDBusConnection>::adopt(g_bus_get_finish(result, nullptr));
    if (!bus) return open_folder(std::move(reveal));
    const char* items[] = {reveal->target.item_uri.c_str(), nullptr};
    // The file manager may be started for the call, as a desktop does on demand.
    g_dbus_connection_call(bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                           "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", items, ""),
                           nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, on_shown, reveal.release());
}

}  // namespace

Result<RevealTarget> item_to_reveal(std::string_view path) {
    const std::string text(path);
    const std::filesystem::path given(text);
    if (text.empty() || text.find('\0') != std::string::npos || !given.is_absolute())
        return Error{"Cannot reveal " + text + ": the path is not absolute"};
    // The item itself stays as named (a link is shown as the link); its folder is resolved.
    std::error_code error;
    const auto name = given.filename();
    const bool names_folder = name.empty() || name == "." || name == "..";
    // E.g. "/home/a/../b/file" becomes "/home/b/file", with only its parent resolved. "/home/b/.",
    // "/home/b/.." or a path with a trailing slash is resolved whole.
    const auto item = names_folder ? std::filesystem::canonical(given, error)
                                   : std::filesystem::canonical(given.parent_path(), error) / name;
    // symlink_status makes a dangling link count as existing, while canonical fails when the
    // folder is missing.
    if (error || !std::filesystem::exists(std::filesystem::symlink_status(item, error)))
        return Error{"Cannot reveal " + text + ": no such file or folder"};
    RevealTarget target{.item_uri = file_uri(item), .folder_uri = file_uri(item.parent_path())};
    if (target.item_uri.empty() || target.folder_uri.empty())
        return Error{"Cannot reveal " + text + ": the path is not valid"};
    return target;
}

void reveal_item_in_dir(std::string_view path, std::function<void(Result<void>)> done) {
    auto target = item_to_reveal(path);
    if (!target) return done(target.error());
    auto reveal = std::make_unique<Reveal>(Reveal{.target = std::move(*target), .done = std::move(done)});
    g_bus_get(G_BUS_TYPE_SESSION, nullptr, on_bus, reveal.release());
}

}  // namespace trellis::plugins::opener
