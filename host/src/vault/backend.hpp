#pragma once
// The vault's item in the credential store: one generic record whose blob is the stored text in
// UTF-16 little-endian. Holds no state; every call describes the item afresh.

#include <cstdint>
#include <memory>
#include <string>

#include "vault/credential_store.hpp"
#include "vault/vault.hpp"

namespace app_lib::vault {

inline constexpr char16_t vault_target_name[] = u"vault.dev.mondrevix.desktop";
inline constexpr char16_t vault_user_name[] = u"vault";

// The text of a last-error code, as failure messages show it.
std::string code_text(std::uint32_t code);

class CredentialBackend final : public VaultBackend {
public:
    explicit CredentialBackend(std::unique_ptr<CredentialStore> store) : store_(std::move(store)) {}
    trellis::Result<std::optional<std::string>> load() override;
    trellis::Result<void> store(const std::string& text) override;

private:
    std::unique_ptr<CredentialStore> store_;
};

}  // namespace app_lib::vault
