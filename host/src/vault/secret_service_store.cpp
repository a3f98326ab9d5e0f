// The credential store in the desktop's Secret Service. A record is one item of the default
// collection: its blob is the secret's bytes, its target name, type and user name are attributes,
// its label is the target name. Items are matched by attributes alone, so items written by the
// desktop's own tools under the same attributes are the same record.

#include <libsecret/secret.h>

#include "trellis/glib/handle.hpp"
#include "vault/credential_store.hpp"
#include "vault/utf16.hpp"

namespace app_lib::vault {
namespace {

void unref_value(SecretValue* value) { secret_value_unref(value); }
using SecretValuePtr = trellis::glib::GPtr<SecretValue, unref_value>;
using trellis::glib::GErrorPtr;

constexpr char octet_stream[] = "application/octet-stream";

// Without a name to match: lookups find the item whoever wrote it.
const SecretSchema schema = {
    "dev.mondrevix.desktop.Credential",
    SECRET_SCHEMA_DONT_MATCH_NAME,
    {
        {"target", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {"type", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
    },
};

thread_local std::uint32_t last_code = 0;

bool fail(std::uint32_t code) {
    last_code = code;
    return false;
}

// No session bus, no service on it, no default collection (its creation was refused at the
// prompt) or a collection that stays locked: the store is out of reach for this session.
std::uint32_t code_for(const GError* error) {
    if (error->domain == G_IO_ERROR) return error_no_such_logon_session;
    if (error->domain == G_DBUS_ERROR) {
        switch (error->code) {
            case G_DBUS_ERROR_ACCESS_DENIED:
            case G_DBUS_ERROR_AUTH_FAILED: return error_access_denied;
            case G_DBUS_ERROR_SERVICE_UNKNOWN:
            case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
            case G_DBUS_ERROR_NO_SERVER:
            case G_DBUS_ERROR_NO_REPLY:
            case G_DBUS_ERROR_UNKNOWN_METHOD:
            case G_DBUS_ERROR_UNKNOWN_OBJECT:
            case G_DBUS_ERROR_DISCONNECTED:
            case G_DBUS_ERROR_TIMEOUT:
            case G_DBUS_ERROR_TIMED_OUT:
            case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
            case G_DBUS_ERROR_SPAWN_FAILED:
            case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
            case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND: return error_no_such_logon_session;
            default: return error_internal_error;
        }
    }
    if (error->domain == SECRET_ERROR &&
        (error->code == SECRET_ERROR_IS_LOCKED || error->code == SECRET_ERROR_NO_SUCH_OBJECT))
        return error_no_such_logon_session;
    return error_internal_error;
}

class SecretServiceStore final : public CredentialStore {
public:
    CredentialHandle read(std::u16string_view target_name, std::uint32_t type, std::uint32_t flags) override {
        CredentialHandle none(nullptr, CredentialRelease{this});
        if (flags != 0) return fail(error_invalid_flags), std::move(none);
        auto target = from_utf16(target_name);
        if (!target || target->empty() || type == 0) return fail(error_invalid_parameter), std::move(none);

        GErrorPtr error;
        const std::string type_text = std::to_string(type);
        SecretValuePtr value(secret_password_lookup_binary_sync(&schema, nullptr, error.out(), "target", target->c_str(),
                                                                "type", type_text.c_str(), nullptr));
        if (error) return fail(code_for(error.get())), std::move(none);
        if (!value) return fail(error_not_found), std::move(none);

        gsize length = 0;
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(secret_value_get(value.get(), &length));
        return CredentialHandle(new Credential{.type = type,
                                               .target_name = std::u16string(target_name),
                                               .blob = std::vector<std::uint8_t>(bytes, bytes + length)},
                                CredentialRelease{this});
    }

    bool write(const Credential& credential, std::uint32_t flags) override {
        if (flags != 0 || credential.flags != 0) return fail(error_invalid_flags);
        auto target = from_utf16(credential.target_name);
        auto user = from_utf16(credential.user_name);
        if (!target || target->empty() || credential.type == 0 || credential.blob.size() > cred_max_blob_size)
            return fail(error_invalid_parameter);
        if (!user) return fail(error_bad_username);

        // The value keeps its own copy of the bytes in the library's secure memory.
        SecretValuePtr value(secret_value_new(reinterpret_cast<const gchar*>(credential.blob.data()),
                                              static_cast<gssize>(credential.blob.size()), octet_stream));
        GErrorPtr error;
        const std::string type_text = std::to_string(credential.type);
        secret_password_store_binary_sync(&schema, SECRET_COLLECTION_DEFAULT, target->c_str(), value.get(), nullptr,
                                          error.out(), "target", target->c_str(), "type", type_text.c_str(), "user",
                                          user->c_str(), nullptr);
        if (error) return fail(code_for(error.get()));
        return true;
    }

    void free(Credential* credential) override { delete credential; }

    std::uint32_t last_error() const override { return last_code; }
};

}  // namespace

std::unique_ptr<CredentialStore> secret_service_store() { return std::make_unique<SecretServiceStore>(); }

}  // namespace app_lib::vault
