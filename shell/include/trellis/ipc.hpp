#pragma once
// A command request from a page, as command handlers see it.

#include <compare>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "trellis/result.hpp"

namespace trellis {

class App;

// The page that sent a request: a web view and the document it showed. Answers and pushes for a
// document that has since gone are dropped.
struct PageRef {
    std::uint64_t webview = 0;
    std::uint64_t document = 0;
    friend auto operator<=>(const PageRef&, const PageRef&) = default;
};

// Answers one request exactly once. Dropping an unanswered responder answers nothing. Safe from
// any thread; the answer reaches the page from the main thread.
class Responder {
public:
    using Reply = std::function<void(bool ok, const nlohmann::json& value)>;

    Responder() = default;
    explicit Responder(Reply reply) : reply_(std::move(reply)) {}
    Responder(Responder&&) = default;
    Responder& operator=(Responder&&) = default;

    void resolve(const nlohmann::json& value) { answer(true, value); }
    void reject(const std::string& message);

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

// What the shell sends a page unasked: an argument for one of its callbacks (an event), or word
// that a channel holds messages to fetch.
struct PagePush {
    enum class Kind { RunCallback, PullChannel } kind = Kind::RunCallback;
    std::uint32_t callback = 0;
    std::string payload;  // JSON text, for RunCallback
};

// A request's arguments: JSON, or the bytes of a binary payload. The JSON value is held by
// pointer, so that this header needs only the JSON library's declarations.
class RequestBody {
public:
    RequestBody();
    RequestBody(nlohmann::json value);
    RequestBody(Binary bytes);
    RequestBody(RequestBody&&) noexcept;
    RequestBody& operator=(RequestBody&&) noexcept;
    ~RequestBody();

    // The JSON arguments; null for a binary payload.
    const nlohmann::json* json() const { return json_.get(); }
    // The bytes; null for JSON arguments.
    const Binary* bytes() const { return json_ ? nullptr : &bytes_; }

private:
    std::unique_ptr<nlohmann::json> json_;
    Binary bytes_;
};

struct InvokeRequest {
    App* app = nullptr;
    PageRef page;
    std::string command;
    RequestBody body;
    Responder responder;
};

// Takes members of a request's JSON arguments. An error names the argument and the command and
// says what was wrong.
class Arguments {
public:
    explicit Arguments(const InvokeRequest& request) : request_(request) {}

    Result<std::string> text(std::string_view key) const;
    Result<std::uint64_t> number(std::string_view key, std::uint64_t max) const;
    Result<nlohmann::json> value(std::string_view key) const;
    // A member the page may leave out: null when absent.
    Result<nlohmann::json> optional(std::string_view key) const;

    Error invalid(std::string_view key, std::string_view problem) const;

private:
    Result<const nlohmann::json*> find(std::string_view key) const;
    const InvokeRequest& request_;
};

// The application's handler of commands without the "plugin:" prefix; returns true when it
// recognised the command (and has answered it), false to leave the request untouched.
using InvokeHandler = bool (*)(InvokeRequest& request);

}  // namespace trellis
