/*
 * Creates and shows a top-level GTK window from a window configuration. create_window builds the
 * background style first, so a bad colour fails before any window exists. It then applies the
 * title, default size, flags, position and size limits. show_window asks for maximized and
 * fullscreen states, shows the window only when it is configured visible, and presents it only
 * when focus is also set.
 */
#include "window.hpp"

#include <string>

#include "colour.hpp"
#include "trellis/glib/error.hpp"

namespace trellis::gtk {
namespace {

using glib::GObjectPtr;

// The theme paints a window in its own colour until the web view's first frame arrives, which
// takes a second or more: give the window itself the page's background.
Result<GObjectPtr<GtkCssProvider>> background_style(const Rgba& colour) {
    const GdkRGBA rgba = gdk_colour(colour);
    // Turns the colour into a CSS colour string, which text owns and frees.
    glib::GTextPtr text(gdk_rgba_to_string(&rgba));
    const std::string css = std::string("window { background-color: ") + text.get() + "; }";
    auto provider = GObjectPtr<GtkCssProvider>::adopt(gtk_css_provider_new());
    glib::GErrorPtr error;
    // A parse failure becomes an Error, and the provider is dropped with it.
    if (!gtk_css_provider_load_from_data(provider.get(), css.c_str(), -1, error.out()))
        return glib::to_error(error);
    return provider;
}

void set_size_limits(GtkWindow* window, const WindowConfig& config) {
    GdkGeometry hints{};
    int mask = 0;
    // A missing minimum side defaults to 0, so only the side that is set constrains the window.
    if (config.min_width || config.min_height) {
        hints.min_width = static_cast<int>(config.min_width.value_or(0));
        hints.min_height = static_cast<int>(config.min_height.value_or(0));
        mask |= GDK_HINT_MIN_SIZE;
    }
    if (config.max_width || config.max_height) {
        // A missing maximum side defaults to G_MAXSHORT, so max_width 800 alone gives a limit of
        // 800 by 32767.
        hints.max_width = static_cast<int>(config.max_width.value_or(G_MAXSHORT));
        hints.max_height = static_cast<int>(config.max_height.value_or(G_MAXSHORT));
        mask |= GDK_HINT_MAX_SIZE;
    }
    // No hints are set when nothing is limited, which leaves GTK's defaults in place.
    if (mask) gtk_window_set_geometry_hints(window, nullptr, &hints, static_cast<GdkWindowHints>(mask));
}

}  // namespace

Result<GtkWindow*> create_window(const WindowConfig& config) {
    GObjectPtr<GtkCssProvider> background;
    if (config.background_color) {
        auto style = background_style(*config.background_color);
        // Returns before gtk_window_new, so a failed colour creates no window.
        if (!style) return Error{"the window's background colour: " + style.error().message};
        background = std::move(style.value());
    }

    auto* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    // Application priority lets this colour override the theme's window background.
    if (background)
        gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(window)),
                                       GTK_STYLE_PROVIDER(background.get()), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    gtk_window_set_title(window, config.title.c_str());
    // Only the starting size; later sizes are bounded by set_size_limits.
    gtk_window_set_default_size(window, static_cast<int>(config.width), static_cast<int>(config.height));
    gtk_window_set_resizable(window, config.resizable);
    gtk_window_set_decorated(window, config.decorations);
    gtk_window_set_deletable(window, config.closable);
    gtk_window_set_position(window, config.center ? GTK_WIN_POS_CENTER : GTK_WIN_POS_NONE);
    gtk_window_set_accept_focus(window, config.focusable);
    gtk_window_set_keep_above(window, config.always_on_top);
    gtk_window_set_keep_below(window, config.always_on_bottom);
    gtk_window_set_skip_taskbar_hint(window, config.skip_taskbar);
    // Moved only when both coordinates are set; either one alone is ignored.
    if (config.x && config.y) gtk_window_move(window, static_cast<int>(*config.x), static_cast<int>(*config.y));
    set_size_limits(window, config);
    return window;
}

void show_window(GtkWindow* window, const WindowConfig& config) {
    // Requested before the window is shown, so the window maps in that state when it becomes
    // visible.
    if (config.maximized) gtk_window_maximize(window);
    if (config.fullscreen) gtk_window_fullscreen(window);
    if (config.visible) {
        gtk_widget_show_all(GTK_WIDGET(window));
        if (config.focus) gtk_window_present(window);
    }
}

}  // namespace trellis::gtk
