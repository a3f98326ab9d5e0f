#pragma once
// The per-launch secret that the app's own pages put in front of every request. Pages of other
// origins never see it, so a message without it did not come from the app.

#include <string>
#include <string_view>

#include "trellis/result.hpp"

namespace trellis::ipc {

class InvokeKey {
public:
    // 32 bytes from the system's random source, as 64 lower-case hex characters.
    static Result<InvokeKey> generate();
    explicit InvokeKey(std::string text) : text_(std::move(text)) {}

    const std::string& text() const { return text_; }
    // Compares in time that does not depend on where the candidate differs.
    bool matches(std::string_view candidate) const;

private:
    std::string text_;
};

}  // namespace trellis::ipc
