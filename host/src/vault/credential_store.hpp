#pragma once
// The desktop's credential store, seen through the contract of a small record store: read a record
// by target name and type, write a record, free what a read returned, and a per-thread code of the
// last failure. Plain C++; the one implementation keeps records in the Secret Service.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace app_lib::vault {

inline constexpr std::uint32_t cred_type_generic = 1;
inline constexpr std::uint32_t cred_persist_enterprise = 3;
// The most bytes a record's blob may hold.
inline constexpr std::size_t cred_max_blob_size = 2560;

// Codes of the last failure.
enum CredentialError : std::uint32_t {
    error_access_denied = 5,
    error_invalid_parameter = 87,
    error_invalid_flags = 1004,
    error_not_found = 1168,
    error_internal_error = 1359,
    // The store cannot be reached in this session: no session bus, no Secret Service, a call that
    // gets no answer, or a collection that stays locked (an unlock the user refused).
    error_no_such_logon_session = 1312,
    error_bad_username = 2202,
};

struct Credential {
    std::uint32_t flags = 0;
    std::uint32_t type = 0;
    std::u16string target_name;
    // Names who wrote the record; nothing reads it back.
    std::u16string comment;
    std::uint64_t last_written = 0;
    std::vector<std::uint8_t> blob;
    std::uint32_t persist = 0;
    std::u16string target_alias;
    std::u16string user_name;
};

class CredentialStore;

// A record returned by a read, released through its store.
struct CredentialRelease {
    CredentialStore* store;
    void operator()(Credential* credential) const;
};
using CredentialHandle = std::unique_ptr<Credential, CredentialRelease>;

// Every call may be made from any thread, one at a time, and blocks until the store answers.
class CredentialStore {
public:
    virtual ~CredentialStore() = default;
    // The record of that target name and type (of several, the one written last), or empty with
    // the code in last_error(): error_not_found when there is none. A record read back carries its
    // target name, type and blob.
    virtual CredentialHandle read(std::u16string_view target_name, std::uint32_t type, std::uint32_t flags) = 0;
    // Creates the record or replaces it: afterwards it is the one record of its target name and
    // type.
    virtual bool write(const Credential& credential, std::uint32_t flags) = 0;
    virtual void free(Credential* credential) = 0;
    // The calling thread's code of its last failed call.
    virtual std::uint32_t last_error() const = 0;
};

inline void CredentialRelease::operator()(Credential* credential) const { store->free(credential); }

// The desktop's Secret Service, through libsecret. A call that gets no answer from the service
// within 10 s fails with error_no_such_logon_session; an unlock waits for the user at the prompt.
std::unique_ptr<CredentialStore> secret_service_store();

}  // namespace app_lib::vault
