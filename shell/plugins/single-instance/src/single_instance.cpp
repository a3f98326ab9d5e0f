#include "trellis/plugins/single_instance.hpp"

#include <gio/gio.h>

#include <cstdio>
#include <cstdlib>
#include <variant>

#include "trellis/app.hpp"
#include "trellis/executable.hpp"
#include "trellis/glib/error.hpp"
#include "trellis/glib/handle.hpp"

namespace trellis::plugins::single_instance {
namespace {

using glib::GErrorPtr;
using glib::GObjectPtr;
using StrvPtr = glib::GPtr<char*, g_strfreev>;
using VariantPtr = glib::GPtr<GVariant, g_variant_unref>;

class Component final : public Plugin {
public:
    explicit Component(SecondInstanceCallback callback) : callback_(callback) {}
    std::string_view name() const override { return "single-instance"; }

    Result<void> setup(App& app) override {
        app_ = &app;
        const std::string& id = app.manifest().config.identifier;
        if (!g_application_id_is_valid(id.c_str())) return Error{"\"" + id + "\" is not a valid application id"};
        application_ = GObjectPtr<GApplication>::adopt(
            g_application_new(id.c_str(), G_APPLICATION_HANDLES_COMMAND_LINE));
        g_signal_connect(application_.get(), "command-line", G_CALLBACK(&Component::on_command_line), this);

        GErrorPtr error;
        if (!g_application_register(application_.get(), nullptr, error.out())) {
            std::fprintf(stderr, "single instance: running alone, the session bus refused the name: %s\n",
                         glib::to_error(error).message.c_str());
            application_.reset();
            return {};
        }
        if (g_application_get_is_remote(application_.get())) hand_over();
        if (!g_application_get_dbus_connection(application_.get()))
            std::fputs("single instance: no session bus, running alone\n", stderr);
        return {};
    }

    void on_event(App&, const RunEvent& event) override {
        if (std::holds_alternative<run_event::Exit>(event)) release();
    }

    void release() {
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
        application_.reset();
    }

private:
    // Sends this launch's arguments and working directory to the running host and ends with its
    // answer.
    [[noreturn]] void hand_over() {
        std::vector<std::string> args = program_arguments();
        std::vector<char*> argv;
        for (auto& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        int status = g_application_run(application_.get(), static_cast<int>(args.size()), argv.data());
        std::fflush(nullptr);
        std::_Exit(status);
    }

    static int on_command_line(GApplication*, GApplicationCommandLine* line, gpointer data) {
        auto* self = static_cast<Component*>(data);
        int count = 0;
        StrvPtr raw(g_application_command_line_get_arguments(line, &count));
        std::vector<std::string> args(raw.get(), raw.get() + count);
        const char* cwd = g_application_command_line_get_cwd(line);
        self->callback_(*self->app_, std::move(args), cwd ? cwd : "");
        return 0;
    }

    SecondInstanceCallback callback_;
    App* app_ = nullptr;
    GObjectPtr<GApplication> application_;
};

}  // namespace

std::unique_ptr<Plugin> init(SecondInstanceCallback callback) { return std::make_unique<Component>(callback); }

void release(App& app) {
    if (auto* component = dynamic_cast<Component*>(app.plugin("single-instance"))) component->release();
}

}  // namespace trellis::plugins::single_instance
