/*
 * Keeps the vault's text as one generic record in the credential store. store converts the UTF-8
 * text to UTF-16 and writes each unit low byte first; load reverses this. A missing record loads
 * as an empty optional, and other failures become messages built from the store's last-error code.
 * Every temporary copy of the secret is zeroed with explicit_bzero before it is dropped.
 */
#include "vault/backend.hpp"

#include <string.h>

#include "vault/utf16.hpp"

namespace app_lib::vault {
namespace {

// The single message for a blob of odd length or one that does not decode.
constexpr std::string_view not_utf16 = "Data is not UTF-8 encoded";

// An empty buffer may have no storage at all: explicit_bzero takes no null pointer.
template <class Buffer>
void zero(Buffer& buffer) {
    if (!buffer.empty()) explicit_bzero(buffer.data(), buffer.size() * sizeof(buffer[0]));
}

std::string failure_text(std::uint32_t code, bool writing) {
    // A missing record gets its own message only when writing, because load treats it as an empty
    // result.
    if (code == error_no_such_logon_session) return "Couldn't access platform secure storage: " + code_text(code);
    if (code == error_not_found && writing) return "No matching entry found in secure storage";
    return "Platform secure storage failure: " + code_text(code);
}

}  // namespace

std::string code_text(std::uint32_t code) {
    switch (code) {
        case error_invalid_parameter: return "Windows ERROR_INVALID_PARAMETER";
        case error_invalid_flags: return "Windows ERROR_INVALID_FLAGS";
        case error_not_found: return "Windows ERROR_NOT_FOUND";
        case error_no_such_logon_session: return "Windows ERROR_NO_SUCH_LOGON_SESSION";
        case error_bad_username: return "Windows ERROR_BAD_USERNAME";
        default: return "Windows error code " + std::to_string(code);
    }
}

trellis::Result<std::optional<std::string>> CredentialBackend::load() {
    CredentialHandle record = store_->read(vault_target_name, cred_type_generic, 0);
    if (!record) {
        const std::uint32_t code = store_->last_error();
        // No record yet is not a failure: the vault sees an empty optional.
        if (code == error_not_found) return std::optional<std::string>();
        return trellis::make_error(failure_text(code, false));
    }
    // Copied, then the store's buffer is zeroed before the record is released, so the freed record
    // holds no secret.
    std::vector<std::uint8_t> bytes = record->blob;
    zero(record->blob);
    record.reset();

    // The blob's bytes travel nowhere with a failure here: they are zeroed on every path.
    if (bytes.size() % 2 != 0) {
        zero(bytes);
        return trellis::make_error(std::string(not_utf16));
    }
    std::u16string units(bytes.size() / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    zero(bytes);
    std::optional<std::string> text = from_utf16(units);
    zero(units);
    // from_utf16 gives nothing for invalid UTF-16; units are already zeroed by then.
    if (!text) return trellis::make_error(std::string(not_utf16));
    return std::optional<std::string>(std::move(text));
}

trellis::Result<void> CredentialBackend::store(const std::string& text) {
    // The limit counts blob bytes: 2560 bytes holds 1280 UTF-16 units, so 1281 ASCII characters
    // are refused before the store is called.
    if (2 * utf16_length(text) > cred_max_blob_size)
        return trellis::make_error("Attribute 'password encoded as UTF-16' is longer than platform limit of 2560 chars");
    std::u16string units = to_utf16(text);
    Credential record{.flags = 0,
                      .type = cred_type_generic,
                      .target_name = vault_target_name,
                      .comment = u"Mondrevix vault, credential-store access 1",
                      .last_written = 0,
                      .blob = std::vector<std::uint8_t>(units.size() * 2),
                      .persist = cred_persist_enterprise,
                      .target_alias = u"",
                      .user_name = vault_user_name};
    for (std::size_t i = 0; i < units.size(); ++i) {
        record.blob[2 * i] = static_cast<std::uint8_t>(units[i] & 0xFF);
        record.blob[2 * i + 1] = static_cast<std::uint8_t>(units[i] >> 8);
    }
    const bool written = store_->write(record, 0);
    // The code is read right after the failed write, since it is the thread's code of its last
    // failed call.
    const std::uint32_t code = written ? 0 : store_->last_error();
    zero(record.blob);
    zero(units);
    if (!written) return trellis::make_error(failure_text(code, true));
    return {};
}

std::unique_ptr<VaultBackend> credential_backend() {
    // The backend over the Secret Service store.
    return std::make_unique<CredentialBackend>(secret_service_store());
}

}  // namespace app_lib::vault
