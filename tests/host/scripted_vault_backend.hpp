#pragma once
// A vault backend for tests: answers from a script and records the vault's calls.

#include <deque>
#include <future>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "vault/vault.hpp"

namespace vault_test {

// Records the vault's calls and answers them from a script.
struct ScriptedBackend final : app_lib::vault::VaultBackend {
    struct Script {
        trellis::Result<std::optional<std::string>> load = std::optional<std::string>();
        std::deque<trellis::Result<void>> store_answers;
        int loads = 0;
        std::vector<std::string> stored;
        bool throw_on_store = false;
        // A store waits until it is released, as a store that prompts or stalls does.
        std::optional<std::shared_future<void>> store_gate;
    };
    explicit ScriptedBackend(Script& script) : script_(script) {}
    trellis::Result<std::optional<std::string>> load() override {
        ++script_.loads;
        return script_.load;
    }
    trellis::Result<void> store(const std::string& text) override {
        if (script_.throw_on_store) throw std::runtime_error("store failed badly");
        if (script_.store_gate) script_.store_gate->wait();
        script_.stored.push_back(text);
        if (script_.store_answers.empty()) return {};
        auto answer = script_.store_answers.front();
        script_.store_answers.pop_front();
        return answer;
    }
    Script& script_;
};

}  // namespace vault_test
