#pragma once
// The host's view of the local agent: its child process and, once announced, its address.

#include <cstdint>
#include <optional>
#include <string>

#include "trellis/guarded.hpp"
#include "trellis/plugins/shell.hpp"

namespace app_lib {

struct SidecarInfo {
    std::uint16_t port = 0;
    std::string token;
};

struct Sidecar {
    trellis::Guarded<std::optional<trellis::plugins::shell::CommandChild>> child;
};

struct SidecarState {
    trellis::Guarded<std::optional<SidecarInfo>> info;
};

}  // namespace app_lib
