#pragma once
// Named secrets kept together in one credential-store item: read on first use, served from memory
// afterwards, written back whole on every change.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "trellis/guarded.hpp"
#include "trellis/result.hpp"
#include "trellis/tasks.hpp"
#include "vault/stored_text.hpp"

namespace app_lib::vault {

// The one item in the credential store. Called only with the vault's lock held.
class VaultBackend {
public:
    virtual ~VaultBackend() = default;
    // Nothing when there is no item.
    virtual trellis::Result<std::optional<std::string>> load() = 0;
    // Creates the item or replaces its text.
    virtual trellis::Result<void> store(const std::string& text) = 0;
};

struct NotLoaded {};
struct Loaded {
    SecretMap secrets;
};
struct Unavailable {
    std::string reason;
};
using VaultCache = std::variant<NotLoaded, Loaded, Unavailable>;

// Every operation is safe from any thread; one lock serializes them completely, across the
// credential store's read and writes. A holder that ends abnormally makes every later operation
// fatal.
class Vault {
public:
    explicit Vault(std::unique_ptr<VaultBackend> backend);

    // Nothing for a missing name and while the item cannot be read.
    std::optional<std::string> get(const std::string& name);
    // The answer of get, when the vault gives it from memory at once: the item was read (or could
    // not be), no job of the vault's queue is waiting or running, and no one holds the lock.
    // Nothing otherwise. Never waits.
    std::optional<std::optional<std::string>> get_at_once(const std::string& name);
    trellis::Result<void> set(std::string name, std::string value);
    trellis::Result<void> remove(const std::string& name);

    // Runs the job on the vault's own queue, after every job queued before it and off the calling
    // thread: a credential store that prompts or stalls holds up the jobs behind it, never the
    // caller. Fails only when no thread can be started. Safe from any thread.
    trellis::Result<void> queue(std::function<void()> job);

private:
    // Applies a change to a copy of the map; the change says whether it made a difference.
    template <class Change>
    trellis::Result<void> update(Change change);
    trellis::Result<SecretMap*> ensure_loaded(VaultCache& cache);
    std::optional<std::string> get_from(VaultCache& cache, const std::string& name);

    std::unique_ptr<VaultBackend> backend_;
    trellis::Guarded<VaultCache> cache_{NotLoaded{}};
    // Last: destroyed first, so that a running job ends before the vault it uses.
    trellis::SerialQueue jobs_;
};

// The vault of the host: its item in the desktop's credential store.
std::unique_ptr<VaultBackend> credential_backend();

}  // namespace app_lib::vault
