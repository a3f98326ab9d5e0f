// The vault against baselines in the same run, on the session's Secret Service:
// - a cached Vault::get against a bare std::map look-up under a std::mutex;
// - the first load (a new vault's first get) against a bare libsecret look-up of the same item;
// - a set that changes the item against a bare libsecret store of the same bytes;
// - a secret_get round trip from the page against plugin:app|version, through the bridge.

#include <benchmark/benchmark.h>
#include <libsecret/secret.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <mutex>
#include <vector>

#include "lib/host.hpp"
#include "trellis/glib/handle.hpp"
#include "trellis/backend.hpp"
#include "trellis/fatal.hpp"
#include "vault/backend.hpp"
#include "vault/utf16.hpp"
#include "vault_bench_pages.hpp"
#include "../median.hpp"
#include "../page_bench.hpp"

namespace {

using app_lib::vault::SecretMap;
using app_lib::vault::Vault;
using trellis::glib::GErrorPtr;
using trellis::glib::GPtr;

constexpr int rounds = 11;  // the first is a warm-up
constexpr int page_calls_per_round = 500;
constexpr int page_rounds = 21;  // the first is a warm-up

// Microseconds per call of `calls` calls.
double per_call(int calls, const std::function<void()>& call) {
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i) call();
    std::chrono::duration<double, std::micro> spent = std::chrono::steady_clock::now() - start;
    return spent.count() / calls;
}

void print(const char* what, const char* measured_name, const char* baseline_name, double measured, double baseline,
           double ratio, double goal) {
    std::printf("%s:\n", what);
    std::printf("  %-34s %10.3f us\n", measured_name, measured);
    std::printf("  %-34s %10.3f us\n", baseline_name, baseline);
    std::printf("  ratio                                %8.2f (goal <= %.2f)\n", ratio, goal);
    std::fflush(stdout);
}

// Calls too short to time one by one: rounds of many calls, the order swapping every round; the
// ratio is the median of the rounds' pairs.
void compare_rounds(const char* what, const char* measured_name, const char* baseline_name, int calls, double goal,
                    const std::function<void()>& measured, const std::function<void()>& baseline) {
    std::vector<double> a, b, ratios;
    for (int r = 0; r < rounds; ++r) {
        double first, second;
        if (r % 2) {
            second = per_call(calls, baseline);
            first = per_call(calls, measured);
        } else {
            first = per_call(calls, measured);
            second = per_call(calls, baseline);
        }
        if (r == 0) continue;
        a.push_back(first);
        b.push_back(second);
        ratios.push_back(first / second);
    }
    char title[160];
    std::snprintf(title, sizeof title, "%s, %d calls per round, medians of %d rounds", what, calls, rounds - 1);
    print(title, measured_name, baseline_name, median(a), median(b), median(ratios), goal);
}

// Calls to the Secret Service, slow and noisy on a shared machine: alternating single calls, the
// ratio of the medians.
void compare_calls(const char* what, const char* measured_name, const char* baseline_name, int calls, double goal,
                   const std::function<void()>& measured, const std::function<void()>& baseline) {
    measured();
    baseline();
    std::vector<double> a, b;
    for (int i = 0; i < calls; ++i) {
        if (i % 2) {
            b.push_back(per_call(1, baseline));
            a.push_back(per_call(1, measured));
        } else {
            a.push_back(per_call(1, measured));
            b.push_back(per_call(1, baseline));
        }
    }
    char title[160];
    std::snprintf(title, sizeof title, "%s, medians of %d alternating calls each", what, calls);
    print(title, measured_name, baseline_name, median(a), median(b), median(a) / median(b), goal);
}

SecretMap sample_secrets() {
    return {{"anthropic_api_key", "sk-ant-0123456789abcdef0123456789abcdef"},
            {"openai_api_key", "sk-0123456789abcdef0123456789abcdef"},
            {"session", R"({"access_token":"eyJhbGciOiJIUzI1NiJ9.e30.abc","refresh_token":"r-0123456789"})"},
            {"token", "t-0123456789abcdef"}};
}

// Keeps the map in memory; loads it as the stored item would.
struct MemoryBackend final : app_lib::vault::VaultBackend {
    trellis::Result<std::optional<std::string>> load() override {
        return std::optional<std::string>(app_lib::vault::write_stored_text(sample_secrets()));
    }
    trellis::Result<void> store(const std::string&) override { return {}; }
};

void cached_get() {
    Vault vault(std::make_unique<MemoryBackend>());
    const SecretMap plain_map = sample_secrets();
    std::mutex mutex;
    const std::string name = "token";
    compare_rounds("cached get", "Vault::get", "std::map look-up under std::mutex", 200000, 2.0,
            [&] {
                auto value = vault.get(name);
                benchmark::DoNotOptimize(value);
            },
            [&] {
                std::lock_guard hold(mutex);
                auto found = plain_map.find(name);
                auto value = found == plain_map.end() ? std::nullopt : std::optional<std::string>(found->second);
                benchmark::DoNotOptimize(value);
            });
}

using HashTablePtr = GPtr<GHashTable, g_hash_table_unref>;
void unref_value(SecretValue* value) { secret_value_unref(value); }
using SecretValuePtr = GPtr<SecretValue, unref_value>;

HashTablePtr attributes(bool with_user) {
    HashTablePtr table(g_hash_table_new(g_str_hash, g_str_equal));
    g_hash_table_insert(table.get(), const_cast<char*>("target"), const_cast<char*>("vault.dev.mondrevix.desktop"));
    g_hash_table_insert(table.get(), const_cast<char*>("type"), const_cast<char*>("1"));
    if (with_user) g_hash_table_insert(table.get(), const_cast<char*>("user"), const_cast<char*>("vault"));
    return table;
}

std::string utf16le(const std::string& text) {
    std::u16string units = app_lib::vault::to_utf16(text);
    std::string bytes;
    for (char16_t unit : units) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

void check(GErrorPtr& error) {
    if (error) trellis::fatal(std::string("the bench's Secret Service failed: ") + error->message);
}

void bare_lookup(const HashTablePtr& query) {
    GErrorPtr error;
    SecretValuePtr value(secret_service_lookup_sync(nullptr, nullptr, query.get(), nullptr, error.out()));
    check(error);
    if (!value) trellis::fatal("the bench's item is missing");
}

void bare_store(const HashTablePtr& fields, const std::string& blob) {
    SecretValuePtr value(secret_value_new(blob.data(), static_cast<gssize>(blob.size()), "application/octet-stream"));
    GErrorPtr error;
    secret_service_store_sync(nullptr, nullptr, fields.get(), SECRET_COLLECTION_DEFAULT, "vault.dev.mondrevix.desktop",
                              value.get(), nullptr, error.out());
    check(error);
}

void credential_store_calls() {
    const HashTablePtr query = attributes(false);
    const HashTablePtr fields = attributes(true);
    SecretMap secrets = sample_secrets();
    if (auto stored = app_lib::vault::credential_backend()->store(app_lib::vault::write_stored_text(secrets)); !stored)
        trellis::fatal(stored.error().message);

    compare_calls("first load", "new Vault, first get", "bare libsecret look-up", 400, 1.2,
            [] {
                Vault vault(app_lib::vault::credential_backend());
                if (!vault.get("token")) trellis::fatal("the vault did not load its item");
            },
            [&] { bare_lookup(query); });

    Vault vault(app_lib::vault::credential_backend());
    std::string blobs[2];
    for (int i = 0; i < 2; ++i) {
        secrets["token"] = "t-" + std::to_string(i);
        blobs[i] = utf16le(app_lib::vault::write_stored_text(secrets));
    }
    int vault_turn = 0, bare_turn = 0;
    compare_calls("changing set", "Vault::set", "bare libsecret store", 200, 1.2,
            [&] {
                if (!vault.set("token", "t-" + std::to_string(vault_turn++ % 2))) trellis::fatal("set failed");
            },
            [&] { bare_store(fields, blobs[bare_turn++ % 2]); });
}

void report_page(trellis::App& app, const nlohmann::json& results) {
    const PairedRounds paired = paired_rounds(results, "secret", "version", page_rounds);
    std::printf("page round trip, %d sequential awaited calls per round, medians of %d rounds:\n",
                page_calls_per_round, page_rounds - 1);
    std::printf("  %-34s %10.1f us\n", "secret_get", paired.first);
    std::printf("  %-34s %10.1f us\n", "plugin:app|version", paired.second);
    std::printf("  ratio of each round's pair           %8.2f (goal <= 1.10)\n", paired.ratio);
    std::fflush(stdout);
    app.exit(0);
}

bool bench_commands(trellis::InvokeRequest& request) {
    if (request.command == "bench_settings") {
        request.responder.resolve({{"calls", page_calls_per_round}, {"rounds", page_rounds}});
        return true;
    }
    if (request.command == "bench_results") {
        request.responder.resolve(nullptr);
        report_page(*request.app, *request.body.json());
        return true;
    }
    return app_lib::handle_invoke(request);
}

}  // namespace

int main() {
    trellis::install_fatal_handlers();
    cached_get();
    credential_store_calls();

    trellis::Builder builder;
    builder.manage<Vault>(app_lib::vault::credential_backend()).invoke_handler(bench_commands);
    run_page_bench(builder, vault_bench_pages::assets());
}
