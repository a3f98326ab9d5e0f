/*
 * Joins a claimed GApplication to the program's callback for later launches. During setup the
 * plug-in uses the Primary it was given, or claims the name itself, then moves the application
 * into application_ and connects its "command-line" and "activate" signals, each of which calls
 * the callback with arguments and a working directory. The name is given up through the bus's
 * ReleaseName on the Exit run event, or earlier through the free release(), which finds the
 * plug-in by its name "single-instance".
 */
#include "trellis/plugins/single_instance.hpp"

#include <gio/gio.h>

#include <cstdio>
#include <optional>
#include <variant>

#include "trellis/app.hpp"
#include "trellis/executable.hpp"
#include "trellis/glib/error.hpp"
#include "trellis/glib/handle.hpp"

namespace trellis::plugins::single_instance {
namespace {

using glib::GErrorPtr;
using glib::GObjectPtr;
using glib::GTextPtr;
using StrvPtr = glib::GPtr<char*, g_strfreev>;
using VariantPtr = glib::GPtr<GVariant, g_variant_unref>;

class Component final : public Plugin {
public:
    Component(SecondInstanceCallback callback, std::optional<Primary> claimed)
        : callback_(callback), claimed_(std::move(claimed)) {}
    std::string_view name() const override { return "single-instance"; }

    Result<void> setup(App& app) override {
        app_ = &app;
        // Only the first init leaves claimed_ empty. A later launch ends inside claim and never
        // returns here.
        if (!claimed_) {
            auto claimed = claim(app.manifest().config.identifier, program_arguments());
            if (!claimed) return claimed.error();
            claimed_ = std::move(claimed.value());
        }
        application_ = std::move(claimed_->application);
        // The signals are connected only when the Primary holds an application.
        if (application_) {
            g_signal_connect(application_.get(), "command-line", G_CALLBACK(&Component::on_command_line), this);
            g_signal_connect(application_.get(), "activate", G_CALLBACK(&Component::on_activate), this);
        }
        return {};
    }

    void on_event(App&, const RunEvent& event) override {
        if (std::holds_alternative<run_event::Exit>(event)) release();
    }

    void release() {
        // With no application, or one registered without a bus, there is no name to give up.
        GDBusConnection* bus = application_ ? g_application_get_dbus_connection(application_.get()) : nullptr;
        if (!bus) return;
        GErrorPtr error;
        VariantPtr reply(g_dbus_connection_call_sync(
            bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ReleaseName",
            g_variant_new("(s)", g_application_get_application_id(application_.get())), G_VARIANT_TYPE("(u)"),
            G_DBUS_CALL_FLAGS_NONE, -1, nullptr, error.out()));
        if (error)
            std::fprintf(stderr, "single instance: the name could not be given up: %s\n",
                         glib::to_error(error).message.c_str());
        // After the reset, any further release returns at once, so the Exit event and an earlier
        // call do not both ask the bus.
        application_.reset();
    }

private:
    static int on_command_line(GApplication*, GApplicationCommandLine* line, gpointer data) {
        auto* self = static_cast<Component*>(data);
        int count = 0;
        // StrvPtr frees the copied argument vector, and count bounds the copy below.
        StrvPtr raw(g_application_command_line_get_arguments(line, &count));
        std::vector<std::string> args(raw.get(), raw.get() + count);
        const char* cwd = g_application_command_line_get_cwd(line);
        self->callback_(*self->app_, std::move(args), cwd ? cwd : "");
        // This 0 is the status that the later launch exits with.
        return 0;
    }

    // Launchers that activate the application by its name send no command line: that counts as a
    // later launch without arguments, given the running program's own path and folder.
    static void on_activate(GApplication*, gpointer data) {
        auto* self = static_cast<Component*>(data);
        auto args = program_arguments();
        // Keeps only the program path, or one empty text if there were no arguments.
        args.resize(1);
        GTextPtr cwd(g_get_current_dir());
        self->callback_(*self->app_, std::move(args), cwd.get());
    }

    SecondInstanceCallback callback_;
    std::optional<Primary> claimed_;
    App* app_ = nullptr;
    GObjectPtr<GApplication> application_;
};

}  // namespace

std::unique_ptr<Plugin> init(SecondInstanceCallback callback) {
    return std::make_unique<Component>(callback, std::nullopt);
}

std::unique_ptr<Plugin> init(SecondInstanceCallback callback, Primary claimed) {
    return std::make_unique<Component>(callback, std::move(claimed));
}

void release(App& app) {
    // Does nothing when no plug-in has that name or it is not this component.
    if (auto* component = dynamic_cast<Component*>(app.plugin("single-instance"))) component->release();
}

}  // namespace trellis::plugins::single_instance
