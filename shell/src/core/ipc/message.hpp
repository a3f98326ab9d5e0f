#pragma once
// What a page posts to the bridge.
//
// A request is the invoke key followed by a JSON envelope {"cmd", "payload"}; a binary payload
// travels as "bytes", in Base64, in place of "payload" (WebKit passes a posted typed array on as a
// plain object). WebKit pairs the reply with the post, so the envelope names no callback.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "ipc/invoke_key.hpp"
#include "trellis/ipc.hpp"

namespace trellis::ipc {

struct Message {
    std::string command;
    RequestBody body;
};

// Without the key: nothing answers.
struct Dropped {};
// With the key but unreadable: the page is told why.
struct Malformed {
    std::string reason;
};

using Received = std::variant<Dropped, Malformed, Message>;

Received read_message(const InvokeKey& key, std::string_view text);

// The envelope (what follows the key) read as a whole JSON document, in any form. `read_message`
// reads the form the bridge script writes by a shorter road to the same message.
Received read_envelope(std::string_view envelope);

// The value as a whole number from 0 to `max`, if it is one.
std::optional<std::uint64_t> whole_number(const nlohmann::json& value, std::uint64_t max);

// JSON text with invalid UTF-8 replaced, never thrown on.
std::string json_text(const nlohmann::json& value);

// Whether a document at `uri` was served by the app itself from its origin ("scheme://host").
bool served_by_app(std::string_view uri, std::string_view origin);

}  // namespace trellis::ipc
