#include "lib/secret_commands.hpp"

#include <nlohmann/json.hpp>

#include "trellis/app.hpp"
#include "trellis/state.hpp"
#include "vault/vault.hpp"

namespace app_lib {
namespace {

using vault::Vault;

// Arguments are taken in order: the vault first, then the texts; the first that fails rejects the
// request and nothing else runs.
Vault* take_vault(trellis::InvokeRequest& request) {
    Vault* found = request.app->try_state<Vault>();
    if (!found) request.responder.reject("state not managed for type '" + trellis::type_name(typeid(Vault)) + "'");
    return found;
}

std::optional<std::string> take_text(trellis::InvokeRequest& request, std::string_view key) {
    auto text = trellis::Arguments(request).text(key);
    if (!text) {
        request.responder.reject(text.error().message);
        return std::nullopt;
    }
    return std::move(*text);
}

void answer(trellis::InvokeRequest& request, const trellis::Result<void>& done) {
    if (done)
        request.responder.resolve(nullptr);
    else
        request.responder.reject(done.error().message);
}

}  // namespace

void secret_get(trellis::InvokeRequest& request) {
    Vault* vault = take_vault(request);
    if (!vault) return;
    auto name = take_text(request, "name");
    if (!name) return;
    auto value = vault->get(*name);
    request.responder.resolve(value ? nlohmann::json(std::move(*value)) : nlohmann::json());
}

void secret_set(trellis::InvokeRequest& request) {
    Vault* vault = take_vault(request);
    if (!vault) return;
    auto name = take_text(request, "name");
    if (!name) return;
    auto value = take_text(request, "value");
    if (!value) return;
    answer(request, vault->set(std::move(*name), std::move(*value)));
}

void secret_delete(trellis::InvokeRequest& request) {
    Vault* vault = take_vault(request);
    if (!vault) return;
    auto name = take_text(request, "name");
    if (!name) return;
    answer(request, vault->remove(*name));
}

}  // namespace app_lib
