/*
 * Runs one background thread that accepts connections on a loopback port the system picks, reads
 * each request up to the end of its headers, and writes the raw reply mapped to the request path,
 * or a 404. Paths in a second map are sent slowly, waiting on a condition variable between bytes.
 * The destructor signals that variable and shuts down the listener so that the thread ends and can
 * be joined. serve sets both maps before it starts the thread, and the thread only reads them
 * after that.
 */
#pragma once
// An HTTP server on 127.0.0.1 that answers each path with a fixed, raw answer and then closes the
// connection, so that a test can send lengths and bodies that disagree, or send a body slowly.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>

class CannedHttpServer {
public:
    CannedHttpServer() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The zeroed address asks for port 0, so the system picks a free port; getsockname then
        // reads back which one it picked.
        socklen_t size = sizeof address;
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), size);
        ::listen(listener_, 16);
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
    }
    ~CannedHttpServer() {
        {
            std::lock_guard lock(mutex_);
            // stopping_ is set under the lock before the notify, so a paced wait either sees it at
            // once or is woken by the notify.
            stopping_ = true;
        }
        woken_.notify_all();
        ::shutdown(listener_, SHUT_RDWR);
        if (thread_.joinable()) thread_.join();
        ::close(listener_);
    }

    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    int port() const { return port_; }

    // Sets the answers, then starts serving; unknown paths get 404. The answers of `paced` paths
    // send their headers and the body's first byte at once, then one byte per interval, until the
    // client goes away.
    void serve(std::map<std::string, std::string> answers, std::map<std::string, std::chrono::milliseconds> paced = {}) {
        answers_ = std::move(answers);
        paced_ = std::move(paced);
        // Call this at most once: assigning a second thread to a still joinable thread_ terminates
        // the program.
        thread_ = std::thread([this] { loop(); });
    }

    static std::string ok(const std::string& body, const std::string& headers = "") {
        // headers must be whole lines, each ending in \r\n; for example ok("hi") gives a
        // Content-Length of 2, then the blank line, then "hi".
        return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + headers + "\r\n" + body;
    }
    static std::string redirect(const std::string& location) {
        return "HTTP/1.1 302 Found\r\nLocation: " + location + "\r\nContent-Length: 0\r\n\r\n";
    }

private:
    void loop() {
        while (true) {
            int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0) return;
            std::string request;
            char buffer[4096];
            while (request.find("\r\n\r\n") == std::string::npos) {
                ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
                if (got <= 0) break;
                request.append(buffer, static_cast<std::size_t>(got));
            }
            // The path is the text between the first two spaces of the request line: "GET /a?b
            // HTTP/1.1" gives "/a?b", query included.
            std::size_t start = request.find(' ') + 1;
            const std::string path = request.substr(start, request.find(' ', start) - start);
            auto answer = answers_.find(path);
            std::string reply = answer == answers_.end() ? "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"
                                                         : answer->second;
            auto pace = paced_.find(path);
            // For a paced path, the first send stops at the start of the blank line plus its 4
            // bytes plus one body byte.
            std::size_t at_once = pace == paced_.end() ? reply.size() : reply.find("\r\n\r\n") + 5;
            for (std::size_t sent = 0; sent < reply.size();) {
                ssize_t wrote = ::send(connection, reply.data() + sent, std::min(at_once, reply.size()) - sent, MSG_NOSIGNAL);
                if (wrote <= 0) break;
                sent += static_cast<std::size_t>(wrote);
                if (sent == at_once && at_once < reply.size()) {
                    std::unique_lock lock(mutex_);
                    // Each interval lets one more byte through; a stopping server breaks off
                    // instead of waiting out the interval.
                    if (woken_.wait_for(lock, pace->second, [this] { return stopping_; })) break;
                    ++at_once;
                }
            }
            ::shutdown(connection, SHUT_WR);
            // After ending its own side, the server reads until the client closes, so it never
            // closes with request bytes left unread.
            while (::recv(connection, buffer, sizeof buffer, 0) > 0) {
            }
            ::close(connection);
        }
    }

    int listener_ = -1;
    int port_ = 0;
    std::map<std::string, std::string> answers_;
    std::map<std::string, std::chrono::milliseconds> paced_;
    std::mutex mutex_;
    std::condition_variable woken_;
    bool stopping_ = false;
    std::thread thread_;
};
