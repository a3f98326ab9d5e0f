#include "trellis/plugins/single_instance_claim.hpp"

#include <cstdio>
#include <cstdlib>

#include "trellis/glib/error.hpp"

namespace trellis::plugins::single_instance {
namespace {

// A GApplication that leaves the whole command line to the instance it is handed to: GLib's own
// option parsing would take "--gapplication-service" out of a later launch's arguments and turn
// that launch into a service that waits for callers instead of handing over.
struct ForwardingApplication {
    GApplication parent;
};
struct ForwardingApplicationClass {
    GApplicationClass parent;
};

G_DEFINE_TYPE(ForwardingApplication, forwarding_application, G_TYPE_APPLICATION)

// Registration is done before g_application_run; returning FALSE sends the arguments as they are.
gboolean keep_command_line(GApplication*, gchar***, int* exit_status) {
    *exit_status = 0;
    return FALSE;
}

void forwarding_application_class_init(ForwardingApplicationClass* klass) {
    G_APPLICATION_CLASS(klass)->local_command_line = keep_command_line;
}

void forwarding_application_init(ForwardingApplication*) {}

[[noreturn]] void hand_over(GApplication* application, const std::vector<std::string>& args) {
    std::vector<std::string> copies = args;
    std::vector<char*> argv;
    for (auto& arg : copies) argv.push_back(arg.data());
    argv.push_back(nullptr);
    int status = g_application_run(application, static_cast<int>(copies.size()), argv.data());
    std::fflush(nullptr);
    std::_Exit(status);
}

}  // namespace

Result<Primary> claim(const std::string& id, const std::vector<std::string>& args) {
    if (!g_application_id_is_valid(id.c_str())) return Error{"\"" + id + "\" is not a valid application id"};
    auto application = glib::GObjectPtr<GApplication>::adopt(G_APPLICATION(
        g_object_new(forwarding_application_get_type(), "application-id", id.c_str(), "flags",
                     G_APPLICATION_HANDLES_COMMAND_LINE, nullptr)));
    glib::GErrorPtr error;
    if (!g_application_register(application.get(), nullptr, error.out())) {
        std::fprintf(stderr, "single instance: running alone, the session bus refused the name: %s\n",
                     glib::to_error(error).message.c_str());
        return Primary{};
    }
    if (g_application_get_is_remote(application.get())) hand_over(application.get(), args);
    if (!g_application_get_dbus_connection(application.get()))
        std::fputs("single instance: no session bus, running alone\n", stderr);
    return Primary{std::move(application)};
}

}  // namespace trellis::plugins::single_instance
