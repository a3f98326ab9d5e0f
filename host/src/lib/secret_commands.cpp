#include "lib/secret_commands.hpp"

#include <memory>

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

nlohmann::json text_or_null(std::optional<std::string> value) {
    return value ? nlohmann::json(std::move(*value)) : nlohmann::json();
}

void answer(trellis::InvokeRequest& request, const trellis::Result<void>& done) {
    if (done)
        request.responder.resolve(nullptr);
    else
        request.responder.reject(done.error().message);
}

// What a command does once it has the vault: take its texts, call the vault, answer.
using VaultBody = void (*)(trellis::InvokeRequest& request, Vault& vault);

// The rest of the command runs on the vault's own queue: the page's vault commands are carried
// out and answered in the order they came, argument errors included, and a credential store that
// prompts or stalls never holds the main thread.
void queue_body(trellis::InvokeRequest& request, Vault& vault, VaultBody body) {
    auto held = std::make_shared<trellis::InvokeRequest>(std::move(request));
    if (auto queued = vault.queue([held, &vault, body] { body(*held, vault); }); !queued)
        held->responder.reject(queued.error().message);
}

void on_vault_queue(trellis::InvokeRequest& request, VaultBody body) {
    if (Vault* vault = take_vault(request)) queue_body(request, *vault, body);
}

void get_body(trellis::InvokeRequest& request, Vault& vault) {
    auto name = take_text(request, "name");
    if (!name) return;
    request.responder.resolve(text_or_null(vault.get(*name)));
}

void set_body(trellis::InvokeRequest& request, Vault& vault) {
    auto name = take_text(request, "name");
    if (!name) return;
    auto value = take_text(request, "value");
    if (!value) return;
    answer(request, vault.set(std::move(*name), std::move(*value)));
}

void delete_body(trellis::InvokeRequest& request, Vault& vault) {
    auto name = take_text(request, "name");
    if (!name) return;
    answer(request, vault.remove(*name));
}

}  // namespace

// A vault that answers from memory at once, with none of its jobs waiting, answers on this
// thread; the answer still goes through the loop, behind those of the jobs before it.
void secret_get(trellis::InvokeRequest& request) {
    Vault* vault = take_vault(request);
    if (!vault) return;
    if (auto name = trellis::Arguments(request).text("name")) {
        if (auto value = vault->get_at_once(*name)) {
            auto responder = std::make_shared<trellis::Responder>(std::move(request.responder));
            request.app->post([responder, answer = text_or_null(std::move(*value))] { responder->resolve(answer); });
            return;
        }
    }
    queue_body(request, *vault, get_body);
}

void secret_set(trellis::InvokeRequest& request) { on_vault_queue(request, set_body); }

void secret_delete(trellis::InvokeRequest& request) { on_vault_queue(request, delete_body); }

}  // namespace app_lib
