// A stand-in for the local agent, for development and tests. With "--port <n>" it listens on
// 127.0.0.1 (0: a port the system picks) and announces "PORT=<n>" on standard output. Every
// request needs "Authorization: Bearer <MONDREVIX_SIDECAR_TOKEN>". It ends by itself when its
// standard input reaches end of file or the process MONDREVIX_PARENT_PID has gone.

#include <httplib.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace {

// The origin of the app's own pages, the only one that may read the answers.
constexpr std::string_view app_origin = "trellis://localhost";

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Takes as long whatever the offered text, so that its timing tells nothing about the token.
bool same_text(std::string_view offered, std::string_view expected) {
    unsigned char difference = offered.size() == expected.size() ? 0 : 1;
    for (std::size_t i = 0; i < expected.size(); ++i)
        difference |= static_cast<unsigned char>(expected[i] ^ (i < offered.size() ? offered[i] : 0));
    return difference == 0;
}

void allow_app_origin(const httplib::Request& request, httplib::Response& response) {
    response.set_header("Vary", "Origin");
    if (request.get_header_value("Origin") != app_origin) return;
    response.set_header("Access-Control-Allow-Origin", std::string(app_origin));
    response.set_header("Access-Control-Allow-Headers", "authorization, content-type");
    response.set_header("Access-Control-Allow-Methods", "GET, POST, PUT, DELETE, OPTIONS");
    response.set_header("Access-Control-Max-Age", "600");
}

std::optional<int> port_argument(int argc, char** argv) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string_view(argv[i]) != "--port") continue;
        char* end = nullptr;
        long port = std::strtol(argv[i + 1], &end, 10);
        if (*argv[i + 1] == '\0' || *end != '\0' || port < 0 || port > 65535) return std::nullopt;
        return static_cast<int>(port);
    }
    return 0;
}

// Returns when standard input ends or the parent process has gone.
void wait_for_parent_to_go(pid_t parent) {
    int parent_fd = -1;
    if (parent > 0) {
        parent_fd = static_cast<int>(::syscall(SYS_pidfd_open, parent, 0));
        if (parent_fd < 0 && errno == ESRCH) return;
    }
    pollfd watched[2] = {{STDIN_FILENO, POLLIN, 0}, {parent_fd, POLLIN, 0}};
    char buffer[4096];
    for (;;) {
        if (::poll(watched, parent_fd >= 0 ? 2 : 1, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (parent_fd >= 0 && watched[1].revents) return;
        if (watched[0].revents) {
            ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) return;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::string token = environment("MONDREVIX_SIDECAR_TOKEN");
    auto port = port_argument(argc, argv);
    std::fprintf(stderr, "mondrevix-agent %d: starting\n", static_cast<int>(::getpid()));
    if (token.empty()) {
        std::fprintf(stderr, "mondrevix-agent: MONDREVIX_SIDECAR_TOKEN is not set\n");
        return 2;
    }
    if (!port) {
        std::fprintf(stderr, "mondrevix-agent: --port needs a number from 0 to 65535\n");
        return 2;
    }

    httplib::Server server;
    const std::string expected = "Bearer " + token;
    server.set_pre_routing_handler([&](const httplib::Request& request, httplib::Response& response) {
        allow_app_origin(request, response);
        // A preflight carries no credentials; it only learns what the real request may send.
        if (request.method == "OPTIONS") {
            response.status = 204;
            return httplib::Server::HandlerResponse::Handled;
        }
        if (!same_text(request.get_header_value("Authorization"), expected)) {
            response.status = 401;
            response.set_content(R"({"error":"unauthorized"})", "application/json");
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    server.Get("/health", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(R"({"status":"ok"})", "application/json");
    });

    int bound = *port == 0 ? server.bind_to_any_port("127.0.0.1") : (server.bind_to_port("127.0.0.1", *port) ? *port : -1);
    if (bound < 0) {
        std::fprintf(stderr, "mondrevix-agent: cannot listen on 127.0.0.1:%d: %s\n", *port, std::strerror(errno));
        return 1;
    }
    std::printf("PORT=%d\n", bound);
    std::fflush(stdout);

    const pid_t parent = static_cast<pid_t>(std::atol(environment("MONDREVIX_PARENT_PID").c_str()));
    std::thread([&] {
        wait_for_parent_to_go(parent);
        server.stop();
    }).detach();
    bool served = server.listen_after_bind();
    std::fflush(nullptr);
    // The watching thread may still use the server: end without destructors.
    std::_Exit(served ? 0 : 1);
}
