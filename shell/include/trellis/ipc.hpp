#pragma once
// A command request from a page, as command handlers see it.

#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace trellis {

class App;

// Answers one request exactly once. Dropping an unanswered responder answers nothing.
class Responder {
public:
    using Reply = std::function<void(bool ok, const nlohmann::json& value)>;

    Responder() = default;
    explicit Responder(Reply reply) : reply_(std::move(reply)) {}
    Responder(Responder&&) = default;
    Responder& operator=(Responder&&) = default;

    void resolve(const nlohmann::json& value) { answer(true, value); }
    void reject(const std::string& message) { answer(false, message); }

private:
    void answer(bool ok, const nlohmann::json& value) {
        if (!reply_) return;
        auto reply = std::move(reply_);
        reply_ = nullptr;
        reply(ok, value);
    }
    Reply reply_;
};

using Binary = std::vector<std::uint8_t>;

struct InvokeRequest {
    App* app = nullptr;
    std::string command;
    std::variant<nlohmann::json, Binary> body;
    Responder responder;
};

// The application's handler of commands without the "plugin:" prefix; returns true when it
// recognised the command (and has answered it).
using InvokeHandler = bool (*)(InvokeRequest request);

}  // namespace trellis
