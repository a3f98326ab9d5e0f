// Fuzzes the access check with arbitrary command texts, labels and page URLs.
// Input: one flags byte (bit 0: local page, bit 1: app-ACL flag on), then the command, window
// label, web-view label and page URL, separated by newlines.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <nlohmann/json.hpp>

#include "trellis/acl.hpp"

namespace {

using namespace trellis::acl;

// The shell's own groups granted to wildcard labels, with a remote grant and denials so that
// every branch of the check is reachable.
GrantTable make_table(bool app_acl) {
    CatalogueMap catalogues;
    for (auto& catalogue : core_catalogues()) catalogues.emplace(catalogue.key, std::move(catalogue));
    auto resolved = resolve(catalogues, {.windows = {"main", "w-*"},
                                         .webviews = {"v?"},
                                         .permissions = {{"core:default"}, {"core:window:deny-title"}}});
    if (!resolved) std::abort();
    GrantTable table = std::move(resolved.value());
    auto remote = table.allowed.at("plugin:app|version").front();
    remote.context = {GrantContext::Kind::Remote, GlobPattern::compile("https://*.example/*")};
    table.allowed["plugin:app|version"].push_back(remote);
    table.allowed["secret_get"].push_back(remote);
    table.denied["plugin:app|name"].push_back(remote);
    table.app_acl = app_acl;
    return table;
}

std::string_view next_field(std::string_view& input) {
    auto end = input.find('\n');
    auto field = input.substr(0, end);
    input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
    return field;
}

void require(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const GrantTable tables[] = {make_table(false), make_table(true)};
    if (size == 0) return 0;
    const GrantTable& table = tables[(data[0] >> 1) & 1];
    std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    AccessRequest request{.command = next_field(input), .window = next_field(input), .webview = next_field(input)};
    request.local = data[0] & 1;
    request.url = next_field(input);

    auto result = admit(table, request);
    if (!result) {
        require(result.error().message == "Command " + std::string(request.command) + " not allowed by ACL");
        return 0;
    }
    bool to_plugin = request.command.starts_with("plugin:");
    require(to_plugin == (result->target == Admission::Target::Plugin));
    if (!to_plugin) {
        require((request.local && !table.app_acl) || !result->grant.empty());
        return 0;
    }
    require(request.command.substr(7).starts_with(result->plugin));
    if (request.command == channel_fetch_command) {
        require(request.local);
        return 0;
    }
    require(!result->grant.empty() && table.allowed.contains(request.command));
    return 0;
}
