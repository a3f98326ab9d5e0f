#pragma once
// Lines shaped like an agent's request log, shared by the log and agent benchmarks so both
// write the same text.

#include <string>
#include <vector>

inline std::vector<std::string> agent_messages() {
    std::vector<std::string> messages;
    for (int i = 0; i < 64; ++i) {
        std::string message = "GET /api/projects/" + std::to_string(1000 + i) + "/runs 200 in " +
                              std::to_string(3 + i % 17) + " ms";
        message.append(static_cast<std::size_t>(i * 5 % 70), '.');
        messages.push_back(std::move(message));
    }
    return messages;
}
