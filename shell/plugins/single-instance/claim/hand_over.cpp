#include "hand_over.hpp"

#include <gio/gunixfdlist.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "trellis/glib/error.hpp"
#include "trellis/glib/handle.hpp"

namespace trellis::plugins::single_instance {
namespace {

using Clock = std::chrono::steady_clock;
using glib::GErrorPtr;
using glib::GObjectPtr;
using glib::GTextPtr;
using glib::GVariantPtr;
using ContextPtr = glib::GPtr<GMainContext, g_main_context_unref>;
using LoopPtr = glib::GPtr<GMainLoop, g_main_loop_unref>;
using NodeInfoPtr = glib::GPtr<GDBusNodeInfo, g_dbus_node_info_unref>;

// Where the running instance prints for the launch, by GApplication's convention.
constexpr const char* command_line_path = "/org/gtk/Application/CommandLine";
constexpr const char* command_line_xml =
    "<node><interface name='org.gtk.private.CommandLine'>"
    "<method name='Print'><arg type='s' name='message' direction='in'/></method>"
    "<method name='PrintError'><arg type='s' name='message' direction='in'/></method>"
    "</interface></node>";

// GApplication's object path for an identifier: "/" and the identifier, "." as "/", "-" as "_".
std::string application_path(const std::string& id) {
    std::string path = "/" + id;
    std::replace(path.begin(), path.end(), '.', '/');
    std::replace(path.begin(), path.end(), '-', '_');
    return path;
}

void print_for_owner(GDBusConnection*, const char*, const char*, const char*, const char* method,
                     GVariant* parameters, GDBusMethodInvocation* invocation, gpointer) {
    const char* text = nullptr;
    g_variant_get(parameters, "(&s)", &text);
    std::fputs(text, std::string_view(method) == "PrintError" ? stderr : stdout);
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

// Dispatches, while it lives, only this hand-over's replies and the owner's prints: a context of
// its own is the calling thread's default meanwhile. Everything registered through it must be
// gone before it is: GApplication registers the next claim in the thread's usual context.
class Waiter {
public:
    Waiter(GDBusConnection* bus, const std::string& id, Clock::time_point deadline)
        : bus_(bus), id_(id), path_(application_path(id)), deadline_(deadline),
          context_(g_main_context_new()), loop_(g_main_loop_new(context_.get(), FALSE)) {
        g_main_context_push_thread_default(context_.get());
    }
    ~Waiter() { g_main_context_pop_thread_default(context_.get()); }
    Waiter(const Waiter&) = delete;
    Waiter& operator=(const Waiter&) = delete;

    // Calls `method` on the owner's application object and waits for the answer until the deadline.
    GVariantPtr call(const char* interface, const char* method, GVariant* parameters, const GVariantType* reply_type,
                     GUnixFDList* fds, GErrorPtr& error) {
        auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now()).count();
        Pending pending{loop_.get(), {}};
        g_dbus_connection_call_with_unix_fd_list(
            bus_, id_.c_str(), path_.c_str(), interface, method, parameters, reply_type,
            G_DBUS_CALL_FLAGS_NO_AUTO_START, static_cast<int>(std::clamp<long long>(remaining, 1, G_MAXINT - 1)), fds,
            nullptr, &Waiter::on_reply, &pending);
        g_main_loop_run(loop_.get());
        return GVariantPtr(
            g_dbus_connection_call_with_unix_fd_list_finish(bus_, nullptr, pending.result.get(), error.out()));
    }

private:
    struct Pending {
        GMainLoop* loop;
        GObjectPtr<GAsyncResult> result;
    };
    static void on_reply(GObject*, GAsyncResult* result, gpointer data) {
        auto& pending = *static_cast<Pending*>(data);
        pending.result = GObjectPtr<GAsyncResult>::ref(result);
        g_main_loop_quit(pending.loop);
    }

    GDBusConnection* bus_;
    std::string id_;
    std::string path_;
    Clock::time_point deadline_;
    ContextPtr context_;
    LoopPtr loop_;
};

// The launch's command-line object, for the owner's prints, while the command line is on its way.
class PrintTarget {
public:
    explicit PrintTarget(GDBusConnection* bus) : bus_(bus) {
        static const GDBusInterfaceVTable vtable{print_for_owner, nullptr, nullptr, {}};
        NodeInfoPtr node(g_dbus_node_info_new_for_xml(command_line_xml, nullptr));
        id_ = g_dbus_connection_register_object(bus, command_line_path, node->interfaces[0], &vtable, nullptr, nullptr,
                                                nullptr);
    }
    ~PrintTarget() {
        if (id_) g_dbus_connection_unregister_object(bus_, id_);
    }
    PrintTarget(const PrintTarget&) = delete;
    PrintTarget& operator=(const PrintTarget&) = delete;

private:
    GDBusConnection* bus_;
    unsigned id_ = 0;
};

// The arguments as byte strings, and the platform data of a GApplication: the working directory.
GVariant* command_line(const std::vector<std::string>& args) {
    std::vector<const char*> raw;
    for (const auto& arg : args) raw.push_back(arg.c_str());
    GVariantBuilder platform;
    g_variant_builder_init(&platform, G_VARIANT_TYPE_VARDICT);
    GTextPtr cwd(g_get_current_dir());
    g_variant_builder_add(&platform, "{sv}", "cwd", g_variant_new_bytestring(cwd.get()));
    return g_variant_new("(o@aay@a{sv})", command_line_path,
                         g_variant_new_bytestring_array(raw.data(), static_cast<gssize>(raw.size())),
                         g_variant_builder_end(&platform));
}

// Standard input goes along, as a GApplication's does, where the bus passes descriptors.
GObjectPtr<GUnixFDList> standard_input(GDBusConnection* bus) {
    if (!(g_dbus_connection_get_capabilities(bus) & G_DBUS_CAPABILITY_FLAGS_UNIX_FD_PASSING)) return {};
    auto fds = GObjectPtr<GUnixFDList>::adopt(g_unix_fd_list_new());
    if (g_unix_fd_list_append(fds.get(), STDIN_FILENO, nullptr) < 0) return {};
    return fds;
}

// Errors that say the name's owner is gone or is no longer the application: the dead owner's
// pending calls end with NoReply; between an owner's end and the bus's notice the name may have
// no owner or an owner that has dropped its objects.
bool owner_gone(const GErrorPtr& error) {
    if (!error || error->domain != G_DBUS_ERROR) return false;
    switch (error->code) {
    case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
    case G_DBUS_ERROR_SERVICE_UNKNOWN:
    case G_DBUS_ERROR_NO_REPLY:
    case G_DBUS_ERROR_UNKNOWN_OBJECT:
    case G_DBUS_ERROR_UNKNOWN_INTERFACE:
    case G_DBUS_ERROR_UNKNOWN_METHOD:
        return true;
    default:
        return false;
    }
}

HandOver failed(const GErrorPtr& error, NotAnswered::Arguments arguments) {
    if (g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_TIMED_OUT)) return NotAnswered{arguments};
    if (owner_gone(error)) return OwnerGone{};
    return glib::to_error(error);
}

}  // namespace

HandOver hand_over(GDBusConnection* bus, const std::string& id, const std::vector<std::string>& args,
                   Clock::time_point deadline) {
    Waiter waiter(bus, id, deadline);
    // The action list goes through the owner's main loop, as the command line would: a frozen or
    // stopped owner keeps the arguments from being sent at all.
    GErrorPtr error;
    if (!waiter.call("org.gtk.Actions", "DescribeAll", nullptr, G_VARIANT_TYPE("(a{s(bgav)})"), nullptr, error))
        return failed(error, NotAnswered::Arguments::kept);
    PrintTarget prints(bus);
    auto fds = standard_input(bus);
    GVariantPtr status(waiter.call("org.gtk.Application", "CommandLine", command_line(args), G_VARIANT_TYPE("(i)"),
                                   fds.get(), error));
    if (!status) return failed(error, NotAnswered::Arguments::sent);
    int code = 0;
    g_variant_get(status.get(), "(i)", &code);
    return Answered{code};
}

}  // namespace trellis::plugins::single_instance
