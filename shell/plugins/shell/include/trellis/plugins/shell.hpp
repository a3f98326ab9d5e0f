#pragma once

#include <sys/types.h>

#include <memory>

#include "trellis/plugin.hpp"
#include "trellis/result.hpp"

namespace trellis::plugins::shell {

// A started child process. Killing it does not wait for it.
class CommandChild {
public:
    explicit CommandChild(pid_t pid) : pid_(pid) {}
    pid_t pid() const { return pid_; }
    Result<void> kill() const;

private:
    pid_t pid_;
};

std::unique_ptr<Plugin> init();

}  // namespace trellis::plugins::shell
