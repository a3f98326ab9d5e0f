/*
 * Keeps the vault's secrets in a cache over a single backend item. ensure_loaded reads that item
 * the first time a cache is used and leaves the cache Loaded or Unavailable; get, set and remove
 * all go through it while holding the cache lock. A change is applied to a copy, written back
 * whole, and replaces the cached map only once the store succeeds. get_at_once answers only when
 * no queued job is pending and the lock is free.
 */
#include "vault/vault.hpp"

#include "trellis/log.hpp"

namespace app_lib::vault {
namespace {

constexpr std::string_view log_target = "app_lib::vault";

}  // namespace

Vault::Vault(std::unique_ptr<VaultBackend> backend) : backend_(std::move(backend)) {}

trellis::Result<SecretMap*> Vault::ensure_loaded(VaultCache& cache) {
    if (std::holds_alternative<NotLoaded>(cache)) {
        auto loaded = backend_->load();
        // An absent item (an empty optional) counts as an empty map, not a failure.
        if (loaded && !*loaded) {
            cache = Loaded{};
        } else if (loaded) {
            if (auto secrets = read_stored_text(**loaded))
                cache = Loaded{std::move(*secrets)};
            else
                cache = Unavailable{"the stored item is not readable (" + secrets.error().message + ")"};
        } else {
            cache = Unavailable{loaded.error().message};
        }
        // This warning is logged only at the transition; later calls find Unavailable and return
        // the error without asking the backend again.
        if (const auto* failed = std::get_if<Unavailable>(&cache); failed && trellis::log::enabled(trellis::log::Level::Warn))
            trellis::log::warn(log_target, "keychain not available, running without stored sign-ins: " + failed->reason);
    }
    if (auto* loaded = std::get_if<Loaded>(&cache)) return &loaded->secrets;
    return trellis::make_error("Mondrevix could not open its keychain item, so nothing can be saved (" +
                               std::get<Unavailable>(cache).reason + "). Restart Mondrevix and choose Always Allow.");
}

std::optional<std::string> Vault::get_from(VaultCache& cache, const std::string& name) {
    auto secrets = ensure_loaded(cache);
    if (!secrets) return std::nullopt;
    auto found = (*secrets)->find(name);
    if (found == (*secrets)->end()) return std::nullopt;
    return found->second;
}

std::optional<std::string> Vault::get(const std::string& name) {
    auto cache = cache_.lock();
    return get_from(*cache, name);
}

std::optional<std::optional<std::string>> Vault::get_at_once(const std::string& name) {
    std::optional<std::optional<std::string>> answer;
    if (!jobs_.idle()) return answer;
    cache_.try_lock([&](VaultCache& cache) {
        // A cache still NotLoaded would need a backend read that may block, so that case leaves
        // the answer empty.
        if (!std::holds_alternative<NotLoaded>(cache)) answer = get_from(cache, name);
    });
    return answer;
}

template <class Change>
trellis::Result<void> Vault::update(Change change) {
    auto cache = cache_.lock();
    auto secrets = ensure_loaded(*cache);
    if (!secrets) return secrets.error();
    SecretMap changed = **secrets;
    // A change that makes no difference skips the store, e.g. setting a name to the value it
    // already has.
    if (!change(changed)) return {};
    std::string text = write_stored_text(changed);
    if (auto stored = backend_->store(text); !stored) return stored.error();
    **secrets = std::move(changed);
    return {};
}

trellis::Result<void> Vault::set(std::string name, std::string value) {
    return update([&](SecretMap& secrets) {
        // value is copied rather than moved because the comparison below still needs it when the
        // name already exists.
        auto [entry, inserted] = secrets.try_emplace(std::move(name), value);
        if (inserted) return true;
        if (entry->second == value) return false;
        entry->second = std::move(value);
        return true;
    });
}

trellis::Result<void> Vault::remove(const std::string& name) {
    return update([&](SecretMap& secrets) { return secrets.erase(name) > 0; });
}

trellis::Result<void> Vault::queue(std::function<void()> job) { return jobs_.queue(std::move(job)); }

}  // namespace app_lib::vault
