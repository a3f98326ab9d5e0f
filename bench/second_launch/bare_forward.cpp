// The bare baseline of a second launch: a GApplication that hands its command line to the running
// instance of its identifier and ends with its answer, as the host's single instance does.
// Usage: bench_bare_forward ARGUMENTS...

#include <gio/gio.h>

#include <cstdio>

int main(int argc, char** argv) {
    GApplication* app = g_application_new("dev.mondrevix.bench.bare", G_APPLICATION_HANDLES_COMMAND_LINE);
    if (!g_application_register(app, nullptr, nullptr) || !g_application_get_is_remote(app)) {
        std::fputs("no running instance to hand over to\n", stderr);
        return 2;
    }
    int status = g_application_run(app, argc, argv);
    g_object_unref(app);
    return status;
}
