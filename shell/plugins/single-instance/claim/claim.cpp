#include "trellis/plugins/single_instance_claim.hpp"

#include <cstdio>
#include <cstdlib>
#include <variant>

#include "hand_over.hpp"
#include "trellis/glib/error.hpp"

namespace trellis::plugins::single_instance {
namespace {

using Clock = std::chrono::steady_clock;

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

// As a service, the registration fails at once when another process owns the name, rather than
// asking that process for its actions with no limit of ours and failing alike when it has just
// gone; the hand-over does the asking.
glib::GObjectPtr<GApplication> new_application(const std::string& id) {
    return glib::GObjectPtr<GApplication>::adopt(G_APPLICATION(g_object_new(
        forwarding_application_get_type(), "application-id", id.c_str(), "flags",
        static_cast<GApplicationFlags>(G_APPLICATION_HANDLES_COMMAND_LINE | G_APPLICATION_IS_SERVICE), nullptr)));
}

[[noreturn]] void end_with(int status) {
    std::fflush(nullptr);
    std::_Exit(status);
}

std::string not_answered(std::chrono::seconds limit, NotAnswered::Arguments arguments) {
    return "the running instance did not answer in " + std::to_string(limit.count()) + " s; " +
           (arguments == NotAnswered::Arguments::kept ? "the arguments were not delivered"
                                                      : "the arguments were sent but not confirmed");
}

}  // namespace

Result<Primary> claim(const std::string& id, const std::vector<std::string>& args, std::chrono::seconds limit) {
    if (!g_application_id_is_valid(id.c_str())) return Error{"\"" + id + "\" is not a valid application id"};
    // Held across the attempts, so that each one talks on the same connection.
    auto bus = glib::GObjectPtr<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    const auto deadline = Clock::now() + limit;
    for (bool again = false;; again = true) {
        // An owner on its way out may still hold the name for a moment.
        if (again) g_usleep(10'000);
        auto application = new_application(id);
        glib::GErrorPtr refused;
        if (g_application_register(application.get(), nullptr, refused.out())) {
            if (!g_application_get_dbus_connection(application.get()))
                std::fputs("single instance: no session bus, running alone\n", stderr);
            return Primary{std::move(application)};
        }
        if (!bus) return Error{"the session bus failed: " + glib::to_error(refused).message};
        auto outcome = hand_over(bus.get(), id, args, deadline);
        if (auto* answered = std::get_if<Answered>(&outcome)) end_with(answered->status);
        if (auto* silent = std::get_if<NotAnswered>(&outcome)) return Error{not_answered(limit, silent->arguments)};
        if (auto* failure = std::get_if<Error>(&outcome)) return Error{"the hand-over failed: " + failure->message};
        // The owner went away. The bus gives the name to one of the launches that ask for it now.
        if (Clock::now() >= deadline)
            return Error{"the session bus did not give the name " + id + ": " + glib::to_error(refused).message};
    }
}

}  // namespace trellis::plugins::single_instance
