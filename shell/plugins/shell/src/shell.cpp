#include "trellis/plugins/shell.hpp"

#include <signal.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "trellis/plugins/shell/permissions.hpp"

namespace trellis::plugins::shell {
namespace {

class Component final : public Plugin {
public:
    std::string_view name() const override { return "shell"; }
    std::optional<acl::PermissionCatalogue> permissions() const override { return shell::permissions(); }
};

}  // namespace

Result<void> CommandChild::kill() const {
    if (::kill(pid_, SIGKILL) != 0) return Error{std::string("kill failed: ") + std::strerror(errno)};
    return {};
}

std::unique_ptr<Plugin> init() { return std::make_unique<Component>(); }

}  // namespace trellis::plugins::shell
