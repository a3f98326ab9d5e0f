// Start-up: time from exec until a top-level window titled "Mondrevix" is mapped, for the host
// and for a bare GTK + WebKitGTK program that shows the same placeholder page from memory through
// a custom scheme, alternating, several rounds; a round starts once the previous program and all
// its helper processes are gone. Prints the medians and their ratio. Needs a display.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <errno.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "../median.hpp"

namespace {

using Clock = std::chrono::steady_clock;

bool titled_mondrevix(Display* display, Window window) {
    XTextProperty name;
    if (!XGetWMName(display, window, &name) || !name.value) return false;
    bool match = std::strcmp(reinterpret_cast<char*>(name.value), "Mondrevix") == 0;
    XFree(name.value);
    return match;
}

// Milliseconds from fork until the program's window is mapped.
double time_to_map(Display* display, const char* program) {
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, True);
    auto start = Clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        execl(program, program, static_cast<char*>(nullptr));
        _exit(127);
    }
    double elapsed = -1;
    while (elapsed < 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == MapNotify && titled_mondrevix(display, event.xmap.window))
            elapsed = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
    kill(pid, SIGTERM);
    // The program's web and network processes come back to this process, a subreaper, when
    // their parent ends: the next round starts when every one of them is gone.
    while (waitpid(-1, nullptr, 0) > 0 || errno == EINTR) {
    }
    return elapsed;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s HOST BARE [ROUNDS]\n", argv[0]);
        return 2;
    }
    int rounds = argc > 3 ? std::atoi(argv[3]) : 9;
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "no display\n");
        return 2;
    }
    // One unmeasured start of each warms the file cache.
    time_to_map(display, argv[1]);
    time_to_map(display, argv[2]);
    std::vector<double> host, bare, ratios;
    for (int i = 0; i < rounds; ++i) {
        host.push_back(time_to_map(display, argv[1]));
        bare.push_back(time_to_map(display, argv[2]));
        ratios.push_back(host.back() / bare.back());
    }
    std::printf("start-up until window mapped, %d rounds\n", rounds);
    std::printf("  host   median %.1f ms\n", median(host));
    std::printf("  bare   median %.1f ms\n", median(bare));
    std::printf("  ratio  median %.3f (goal <= 1.05)\n", median(ratios));
    XCloseDisplay(display);
}
