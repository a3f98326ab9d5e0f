// The credential store in the desktop's Secret Service. A record is an item whose blob is the
// secret's bytes, whose attributes are its target name, type and user name, and whose label is
// its target name. Items are matched by target name and type alone, whoever wrote them: a read
// takes the most recently changed of several, and a write leaves exactly one, in the default
// collection, holding the new blob and user name.
//
// The service can prompt, stall, die and come back. Its calls run on a main context of the
// calling thread's own; a call that gets no answer within answer_limit is cancelled. Only an
// unlock and the creation of the default collection, which show the user a prompt, wait for the
// user. A locked item or collection that stays locked is 1312, never "not found". A store keeps
// the service it reached last; when a call fails because the service's bus name has another owner
// than that service was made for (it restarted or went away), the service is made anew and the
// read or write runs once more.

#define SECRET_API_SUBJECT_TO_CHANGE
#include <libsecret/secret.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "trellis/glib/handle.hpp"
#include "vault/credential_store.hpp"
#include "vault/utf16.hpp"

namespace app_lib::vault {
namespace {

using trellis::glib::GErrorPtr;
using trellis::glib::GObjectPtr;
using trellis::glib::GPtr;
using trellis::glib::GTextPtr;
using trellis::glib::GVariantPtr;

void unref_value(SecretValue* value) { secret_value_unref(value); }
using SecretValuePtr = GPtr<SecretValue, unref_value>;
using HashTablePtr = GPtr<GHashTable, g_hash_table_unref>;
using PathListPtr = GPtr<gchar*, g_strfreev>;
using ContextPtr = GPtr<GMainContext, g_main_context_unref>;
void destroy_source(GSource* source) {
    g_source_destroy(source);
    g_source_unref(source);
}
using SourcePtr = GPtr<GSource, destroy_source>;

constexpr auto answer_limit = std::chrono::seconds(10);
constexpr char octet_stream[] = "application/octet-stream";
constexpr char default_collection_alias[] = "/org/freedesktop/secrets/aliases/default";
constexpr char collection_interface[] = "org.freedesktop.Secret.Collection";
constexpr char item_interface[] = "org.freedesktop.Secret.Item";

thread_local std::uint32_t last_code = 0;

bool fail(std::uint32_t code) {
    last_code = code;
    return false;
}

// No session bus, no service on it, a call without an answer, no default collection or a
// collection that stays locked: the store is out of reach for this session.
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

// A finished call's value, or nothing with the code in last_code. A refused prompt gives neither
// a value nor an error: 1312.
template <class T>
T checked(T value, const GErrorPtr& error) {
    if (error)
        fail(code_for(error.get()));
    else if (!value)
        fail(error_no_such_logon_session);
    return value;
}

enum class Wait { UpToTheLimit, ForTheUser };

// One started call, answered on its context. A call that is dropped unfinished is cancelled and
// waited for: its answer must not outlive it.
class Call {
public:
    Call(GMainContext* context, Wait wait) : context_(context) {
        if (wait == Wait::UpToTheLimit) {
            limit_ = SourcePtr(g_timeout_source_new(std::chrono::milliseconds(answer_limit).count()));
            g_source_set_callback(limit_.get(), +[](gpointer unanswered) -> gboolean {
                g_cancellable_cancel(G_CANCELLABLE(unanswered));
                return G_SOURCE_REMOVE;
            }, cancellable_.get(), nullptr);
            g_source_attach(limit_.get(), context_);
        }
    }
    ~Call() {
        if (!result_) cancel();
        finish();
    }
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

    GCancellable* cancellable() const { return cancellable_.get(); }
    static void answered(GObject*, GAsyncResult* result, gpointer call) {
        static_cast<Call*>(call)->result_ = GObjectPtr<GAsyncResult>::ref(result);
    }
    void cancel() { g_cancellable_cancel(cancellable_.get()); }
    // Waits for the answer.
    GAsyncResult* finish() {
        while (!result_) g_main_context_iteration(context_, TRUE);
        return result_.get();
    }

private:
    GMainContext* context_;
    GObjectPtr<GCancellable> cancellable_ = GObjectPtr<GCancellable>::adopt(g_cancellable_new());
    SourcePtr limit_;
    GObjectPtr<GAsyncResult> result_;
};

// The calls of one read or write, on the calling thread's own main context, pushed as the
// thread's default while they run so that libsecret answers there.
class Calls {
public:
    Calls() { g_main_context_push_thread_default(context()); }
    ~Calls() { g_main_context_pop_thread_default(context()); }
    Calls(const Calls&) = delete;
    Calls& operator=(const Calls&) = delete;

    // Starts a call with `start(cancellable, callback, data)`, the arguments of libsecret's
    // asynchronous functions.
    template <class Start>
    std::unique_ptr<Call> start(Wait wait, Start start) {
        auto call = std::make_unique<Call>(context(), wait);
        start(call->cancellable(), &Call::answered, call.get());
        return call;
    }

    // Starts a call and waits for its answer, which lives as long as the call.
    template <class Start>
    std::unique_ptr<Call> run(Wait wait, Start start_call) {
        auto call = start(wait, start_call);
        call->finish();
        return call;
    }

private:
    static GMainContext* context() {
        thread_local ContextPtr own(g_main_context_new());
        return own.get();
    }
};

GObjectPtr<SecretService> shared_service(Calls& calls) {
    auto call = calls.run(Wait::UpToTheLimit, [](auto* cancellable, auto callback, auto* data) {
        secret_service_get(SECRET_SERVICE_OPEN_SESSION, cancellable, callback, data);
    });
    GErrorPtr error;
    auto service = GObjectPtr<SecretService>::adopt(secret_service_get_finish(call->finish(), error.out()));
    checked(service.get(), error);
    return service;
}

// The unique name of the service's owner on the bus, "" for none.
std::string owner_of(SecretService* service) {
    GTextPtr owner(g_dbus_proxy_get_name_owner(G_DBUS_PROXY(service)));
    return owner ? owner.get() : "";
}

// Whether the service's bus name has now another owner (or none) than `made_for`.
bool owner_changed(Calls& calls, SecretService* service, const std::string& made_for) {
    GDBusConnection* bus = g_dbus_proxy_get_connection(G_DBUS_PROXY(service));
    auto call = calls.run(Wait::UpToTheLimit, [&](auto* cancellable, auto callback, auto* data) {
        g_dbus_connection_call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                               "GetNameOwner", g_variant_new("(s)", g_dbus_proxy_get_name(G_DBUS_PROXY(service))),
                               G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, cancellable, callback, data);
    });
    GErrorPtr error;
    GVariantPtr reply(g_dbus_connection_call_finish(bus, call->finish(), error.out()));
    const char* owner = "";
    if (reply)
        g_variant_get(reply.get(), "(&s)", &owner);
    else if (!g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER))
        return false;
    return made_for != owner;
}

std::vector<std::string> paths_of(gchar** list) {
    std::vector<std::string> paths;
    for (gchar** path = list; path && *path; ++path) paths.emplace_back(*path);
    return paths;
}

// A null-terminated list of C strings that point into `paths`.
std::vector<const gchar*> path_list(const std::vector<std::string>& paths) {
    std::vector<const gchar*> list;
    for (const auto& path : paths) list.push_back(path.c_str());
    list.push_back(nullptr);
    return list;
}

// Items of every collection by their attributes alone.
std::unique_ptr<Call> start_search(Calls& calls, SecretService* service, GHashTable* attributes) {
    return calls.start(Wait::UpToTheLimit, [&](auto* cancellable, auto callback, auto* data) {
        secret_service_search_for_dbus_paths(service, nullptr, attributes, cancellable, callback, data);
    });
}

struct Found {
    std::vector<std::string> unlocked;
    std::vector<std::string> locked;
    bool empty() const { return unlocked.empty() && locked.empty(); }
};

std::optional<Found> found_by(SecretService* service, Call& search) {
    PathListPtr unlocked, locked;
    GErrorPtr error;
    if (!secret_service_search_for_dbus_paths_finish(service, search.finish(), unlocked.out(), locked.out(),
                                                     error.out()))
        return checked(false, error), std::nullopt;
    return Found{paths_of(unlocked.get()), paths_of(locked.get())};
}

// Unlocks the objects, prompting the user when the service asks; true when all of them are
// unlocked.
bool unlock(Calls& calls, SecretService* service, const std::vector<std::string>& paths) {
    const auto list = path_list(paths);
    auto call = calls.run(Wait::ForTheUser, [&](auto* cancellable, auto callback, auto* data) {
        secret_service_unlock_dbus_paths(service, const_cast<const gchar**>(list.data()), cancellable, callback, data);
    });
    PathListPtr unlocked;
    GErrorPtr error;
    secret_service_unlock_dbus_paths_finish(service, call->finish(), unlocked.out(), error.out());
    if (error) return fail(code_for(error.get()));
    const auto now_unlocked = paths_of(unlocked.get());
    for (const auto& path : paths)
        if (std::find(now_unlocked.begin(), now_unlocked.end(), path) == now_unlocked.end())
            return fail(error_no_such_logon_session);
    return true;
}

// A property of an object of the service, of the type given.
GVariantPtr property(Calls& calls, SecretService* service, const std::string& path, const char* interface,
                     const char* name, const GVariantType* type) {
    GDBusConnection* bus = g_dbus_proxy_get_connection(G_DBUS_PROXY(service));
    auto call = calls.run(Wait::UpToTheLimit, [&](auto* cancellable, auto callback, auto* data) {
        g_dbus_connection_call(bus, g_dbus_proxy_get_name(G_DBUS_PROXY(service)), path.c_str(),
                               "org.freedesktop.DBus.Properties", "Get", g_variant_new("(ss)", interface, name),
                               G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, -1, cancellable, callback, data);
    });
    GErrorPtr error;
    GVariantPtr reply(g_dbus_connection_call_finish(bus, call->finish(), error.out()));
    if (!checked(reply.get(), error)) return {};
    GVariant* value = nullptr;
    g_variant_get(reply.get(), "(v)", &value);
    GVariantPtr owned(value);
    if (!g_variant_is_of_type(value, type)) return fail(error_internal_error), GVariantPtr();
    return owned;
}

// The default collection's path, "" when there is none.
std::optional<std::string> default_collection(Calls& calls, SecretService* service) {
    auto call = calls.run(Wait::UpToTheLimit, [&](auto* cancellable, auto callback, auto* data) {
        secret_service_read_alias_dbus_path(service, "default", cancellable, callback, data);
    });
    GErrorPtr error;
    GTextPtr path(secret_service_read_alias_dbus_path_finish(service, call->finish(), error.out()));
    if (error) return fail(code_for(error.get())), std::nullopt;
    return std::string(path ? path.get() : "");
}

// Makes the default collection, which the service asks the user about.
std::optional<std::string> create_default_collection(Calls& calls, SecretService* service) {
    HashTablePtr properties(g_hash_table_new_full(g_str_hash, g_str_equal, nullptr,
                                                  reinterpret_cast<GDestroyNotify>(g_variant_unref)));
    g_hash_table_insert(properties.get(), const_cast<char*>("org.freedesktop.Secret.Collection.Label"),
                        g_variant_ref_sink(g_variant_new_string("Default keyring")));
    auto call = calls.run(Wait::ForTheUser, [&](auto* cancellable, auto callback, auto* data) {
        secret_service_create_collection_dbus_path(service, properties.get(), "default", SECRET_COLLECTION_CREATE_NONE,
                                                   cancellable, callback, data);
    });
    GErrorPtr error;
    GTextPtr path(secret_service_create_collection_dbus_path_finish(service, call->finish(), error.out()));
    if (!checked(path.get(), error)) return std::nullopt;
    return std::string(path.get());
}

// Every item of the attributes, each unlocked; nothing when one stays locked. A search that finds
// nothing in a locked default collection is not the whole truth, as a locked collection may hide
// its items: the collection is unlocked and searched again.
std::optional<std::vector<std::string>> readable_items(Calls& calls, SecretService* service, GHashTable* attributes) {
    auto found = found_by(service, *start_search(calls, service, attributes));
    if (found && found->empty()) {
        auto collection = default_collection(calls, service);
        if (!collection) return std::nullopt;
        if (!collection->empty()) {
            auto locked = property(calls, service, *collection, collection_interface, "Locked", G_VARIANT_TYPE_BOOLEAN);
            if (!locked) return std::nullopt;
            if (g_variant_get_boolean(locked.get())) {
                if (!unlock(calls, service, {*collection})) return std::nullopt;
                found = found_by(service, *start_search(calls, service, attributes));
            }
        }
    }
    if (!found) return std::nullopt;
    if (!found->locked.empty() && !unlock(calls, service, found->locked)) return std::nullopt;
    found->unlocked.insert(found->unlocked.end(), found->locked.begin(), found->locked.end());
    return std::move(found->unlocked);
}

// The most recently changed of the items.
std::optional<std::string> newest(Calls& calls, SecretService* service, const std::vector<std::string>& items) {
    if (items.size() == 1) return items.front();
    std::optional<std::pair<guint64, std::string>> best;
    for (const auto& item : items) {
        auto modified = property(calls, service, item, item_interface, "Modified", G_VARIANT_TYPE_UINT64);
        if (!modified) return std::nullopt;
        std::pair<guint64, std::string> candidate(g_variant_get_uint64(modified.get()), item);
        if (!best || candidate > *best) best = std::move(candidate);
    }
    return best->second;
}

std::optional<std::vector<std::uint8_t>> read_blob(Calls& calls, SecretService* service, GHashTable* attributes) {
    auto items = readable_items(calls, service, attributes);
    if (!items) return std::nullopt;
    if (items->empty()) return fail(error_not_found), std::nullopt;
    const auto list = path_list(*items);
    auto call = calls.run(Wait::UpToTheLimit, [&](auto* cancellable, auto callback, auto* data) {
        secret_service_get_secrets_for_dbus_paths(service, const_cast<const gchar**>(list.data()), cancellable,
                                                  callback, data);
    });
    GErrorPtr error;
    HashTablePtr secrets(secret_service_get_secrets_for_dbus_paths_finish(service, call->finish(), error.out()));
    if (!checked(secrets.get(), error)) return std::nullopt;
    auto chosen = newest(calls, service, *items);
    if (!chosen) return std::nullopt;
    auto* value = static_cast<SecretValue*>(g_hash_table_lookup(secrets.get(), chosen->c_str()));
    if (!value) return fail(error_no_such_logon_session), std::nullopt;
    gsize length = 0;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(secret_value_get(value, &length));
    return std::vector<std::uint8_t>(bytes, bytes + length);
}

// Writes the item into the collection, replacing an item there whose attributes include these.
// A locked collection asks the user to unlock it.
std::unique_ptr<Call> start_create(Calls& calls, SecretService* service, const char* collection, GHashTable* properties,
                                   SecretValue* value) {
    return calls.start(Wait::ForTheUser, [&](auto* cancellable, auto callback, auto* data) {
        secret_service_create_item_dbus_path(service, collection, properties, value, SECRET_ITEM_CREATE_REPLACE,
                                             cancellable, callback, data);
    });
}

// The written item's path; a default collection that does not exist yet is made first.
std::optional<std::string> written_by(Calls& calls, SecretService* service, Call& create, GHashTable* properties,
                                      SecretValue* value) {
    GErrorPtr error;
    GTextPtr path(secret_service_create_item_dbus_path_finish(service, create.finish(), error.out()));
    if (g_error_matches(error.get(), SECRET_ERROR, SECRET_ERROR_NO_SUCH_OBJECT)) {
        auto collection = create_default_collection(calls, service);
        if (!collection) return std::nullopt;
        auto again = start_create(calls, service, collection->c_str(), properties, value);
        path = GTextPtr(secret_service_create_item_dbus_path_finish(service, again->finish(), error.out()));
    }
    if (!checked(path.get(), error)) return std::nullopt;
    return std::string(path.get());
}

// Writes the item into the default collection and deletes every other item of the record. The
// search for those runs beside the write, so that a write waits for the service about as long as
// a bare write does; while the search gets no answer, the write is cancelled with it.
bool write_item(Calls& calls, SecretService* service, GHashTable* attributes, GHashTable* properties,
                SecretValue* value) {
    auto search = start_search(calls, service, attributes);
    auto create = start_create(calls, service, default_collection_alias, properties, value);
    auto found = found_by(service, *search);
    if (!found) return false;
    auto written = written_by(calls, service, *create, properties, value);
    if (!written) return false;

    std::erase(found->unlocked, *written);
    std::erase(found->locked, *written);
    if (!found->locked.empty() && !unlock(calls, service, found->locked)) return false;
    found->unlocked.insert(found->unlocked.end(), found->locked.begin(), found->locked.end());
    for (const auto& item : found->unlocked) {
        auto call = calls.run(Wait::UpToTheLimit, [&](auto* cancellable, auto callback, auto* data) {
            secret_service_delete_item_dbus_path(service, item.c_str(), cancellable, callback, data);
        });
        GErrorPtr error;
        if (!secret_service_delete_item_dbus_path_finish(service, call->finish(), error.out()))
            return checked(false, error);
    }
    return true;
}

HashTablePtr attributes_of(const std::string& target, const std::string& type) {
    HashTablePtr attributes(g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free));
    g_hash_table_insert(attributes.get(), g_strdup("target"), g_strdup(target.c_str()));
    g_hash_table_insert(attributes.get(), g_strdup("type"), g_strdup(type.c_str()));
    return attributes;
}

GVariant* attributes_variant(GHashTable* attributes) {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a{ss}"));
    GHashTableIter iter;
    gpointer name, value;
    g_hash_table_iter_init(&iter, attributes);
    while (g_hash_table_iter_next(&iter, &name, &value))
        g_variant_builder_add(&builder, "{ss}", static_cast<const char*>(name), static_cast<const char*>(value));
    return g_variant_builder_end(&builder);
}

class SecretServiceStore final : public CredentialStore {
public:
    CredentialHandle read(std::u16string_view target_name, std::uint32_t type, std::uint32_t flags) override {
        CredentialHandle none(nullptr, CredentialRelease{this});
        if (flags != 0) return fail(error_invalid_flags), std::move(none);
        auto target = from_utf16(target_name);
        if (!target || target->empty() || type == 0) return fail(error_invalid_parameter), std::move(none);

        HashTablePtr attributes = attributes_of(*target, std::to_string(type));
        Calls calls;
        std::optional<std::vector<std::uint8_t>> blob;
        if (!with_service(calls, [&](SecretService* service) {
                blob = read_blob(calls, service, attributes.get());
                return blob.has_value();
            }))
            return none;
        return CredentialHandle(
            new Credential{.type = type, .target_name = std::u16string(target_name), .blob = std::move(*blob)},
            CredentialRelease{this});
    }

    bool write(const Credential& credential, std::uint32_t flags) override {
        if (flags != 0 || credential.flags != 0) return fail(error_invalid_flags);
        auto target = from_utf16(credential.target_name);
        auto user = from_utf16(credential.user_name);
        if (!target || target->empty() || credential.type == 0 || credential.blob.size() > cred_max_blob_size)
            return fail(error_invalid_parameter);
        if (!user) return fail(error_bad_username);

        HashTablePtr attributes = attributes_of(*target, std::to_string(credential.type));
        HashTablePtr item_attributes = attributes_of(*target, std::to_string(credential.type));
        g_hash_table_insert(item_attributes.get(), g_strdup("user"), g_strdup(user->c_str()));
        HashTablePtr properties(g_hash_table_new_full(g_str_hash, g_str_equal, nullptr,
                                                      reinterpret_cast<GDestroyNotify>(g_variant_unref)));
        g_hash_table_insert(properties.get(), const_cast<char*>("org.freedesktop.Secret.Item.Label"),
                            g_variant_ref_sink(g_variant_new_string(target->c_str())));
        g_hash_table_insert(properties.get(), const_cast<char*>("org.freedesktop.Secret.Item.Attributes"),
                            g_variant_ref_sink(attributes_variant(item_attributes.get())));
        // The value keeps its own copy of the bytes in the library's secure memory.
        SecretValuePtr value(secret_value_new(reinterpret_cast<const gchar*>(credential.blob.data()),
                                              static_cast<gssize>(credential.blob.size()), octet_stream));
        Calls calls;
        return with_service(calls, [&](SecretService* service) {
            return write_item(calls, service, attributes.get(), properties.get(), value.get());
        });
    }

    void free(Credential* credential) override { delete credential; }

    std::uint32_t last_error() const override { return last_code; }

private:
    // Runs `operation(service)` with the service this store reached last, else the process's
    // shared one. When it fails with 1312 because the service restarted or went away, the shared
    // service is made anew and the operation runs once more: calls through the old one only reach
    // the owner that is gone. A service that just does not answer is not asked twice.
    template <class Operation>
    bool with_service(Calls& calls, Operation operation) {
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (!service_) {
                service_ = shared_service(calls);
                if (!service_) return false;
                made_for_ = owner_of(service_.get());
            }
            if (operation(service_.get())) return true;
            if (last_code != error_no_such_logon_session || !owner_changed(calls, service_.get(), made_for_))
                return false;
            service_.reset();
            secret_service_disconnect();
        }
        return false;
    }

    GObjectPtr<SecretService> service_;
    // The owner of the service's bus name when this store took the service: the one its session
    // was opened with.
    std::string made_for_;
};

}  // namespace

std::unique_ptr<CredentialStore> secret_service_store() { return std::make_unique<SecretServiceStore>(); }

}  // namespace app_lib::vault
