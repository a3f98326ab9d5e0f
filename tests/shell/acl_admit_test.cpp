/*
 * Tests admit, which decides from a GrantTable whether one AccessRequest may run. A fixture table
 * maps full command texts to allowed and denied lists of grants built by the local and remote
 * helpers. Each case pairs a request with either the admission it should yield or a refusal. check
 * then compares the target, the split plug-in and command names, and the scope ids of the grants
 * handed on. The second test turns on app_acl so that the app's own commands need a grant too.
 */
#include <gtest/gtest.h>

#include <optional>
#include <nlohmann/json.hpp>

#include "trellis/acl.hpp"

namespace {

using namespace trellis::acl;

// Dereferences the compile result without checking it, so every pattern written in these tests has
// to compile.
GlobPattern glob(std::string_view text) { return *GlobPattern::compile(text); }

// Builds a grant whose windows and webviews lists are glob patterns; the scope id stays empty
// unless given, and check reads it back for each grant handed on.
CommandGrant local(std::vector<std::string_view> windows, std::vector<std::string_view> webviews = {},
                   std::optional<std::uint64_t> scope_id = std::nullopt) {
    CommandGrant grant{.scope_id = scope_id};
    for (auto w : windows) grant.windows.push_back(glob(w));
    for (auto v : webviews) grant.webviews.push_back(glob(v));
    return grant;
}

CommandGrant remote(std::string_view url, std::vector<std::string_view> windows) {
    auto grant = local(std::move(windows));
    grant.context = {GrantContext::Kind::Remote, glob(url)};
    return grant;
}

GrantTable fixture() {
    GrantTable table;
    table.allowed["plugin:a|local"] = {local({"main"})};
    table.allowed["plugin:a|by_webview"] = {local({}, {"view-*"})};
    // Three entries so that each request picks a different subset: local from main picks only the
    // second (scope id 7), local from other only the third, remote https from any window only the
    // first.
    table.allowed["plugin:a|mixed"] = {remote("https://*", {"*"}), local({"main"}, {}, 7), local({"other"})};
    table.denied["plugin:a|mixed"] = {remote("https://evil.*", {})};
    table.allowed["plugin:a|withdrawn"] = {local({"main"})};
    table.denied["plugin:a|withdrawn"] = {local({"nobody"})};  // a denial ignores the labels
    // A key with two bars; the expected admission splits it as plug-in multi and command cmd.
    table.allowed["plugin:multi|cmd|extra"] = {local({"main"})};
    table.allowed["plugin:bare"] = {local({"main"})};
    return table;
}

struct Expected {
    Admission::Target target;
    std::string plugin, command;
    std::vector<std::optional<std::uint64_t>> scope_ids;  // one per qualifying entry
};

struct Case {
    AccessRequest request;
    std::optional<Expected> admitted;  // none: refused
};

void check(const GrantTable& table, const Case& c) {
    std::string label = std::string(c.request.command) + " from " + (c.request.local ? "local" : "remote ") +
                        std::string(c.request.url) + " window '" + std::string(c.request.window) + "' webview '" +
                        std::string(c.request.webview) + "'";
    // A refusal must carry the exact "not allowed by ACL" message; an admission must match target,
    // names and the scope id of each handed-on grant, in order.
    auto result = admit(table, c.request);
    if (!c.admitted) {
        ASSERT_FALSE(result) << label;
        EXPECT_EQ(result.error().message, "Command " + std::string(c.request.command) + " not allowed by ACL") << label;
        return;
    }
    ASSERT_TRUE(result) << label << ": " << result.error().message;
    EXPECT_EQ(result->target, c.admitted->target) << label;
    EXPECT_EQ(result->plugin, c.admitted->plugin) << label;
    EXPECT_EQ(result->command, c.admitted->command) << label;
    std::vector<std::optional<std::uint64_t>> scope_ids;
    // The expected scope ids also fix which entries were chosen and in which order, since
    // result->grant lists the qualifying grants themselves.
    for (const auto* grant : result->grant) scope_ids.push_back(grant->scope_id);
    EXPECT_EQ(scope_ids, c.admitted->scope_ids) << label;
}

constexpr auto Plugin = Admission::Target::Plugin;
constexpr auto App = Admission::Target::App;

TEST(AdmitTest, ChecksDenialsThenContextAndLabelsAndSplitsTheName) {
    const auto table = fixture();
    // Requests are written as command, window, webview, whether the page is local, then the url
    // for remote pages; with app_acl off, the app's own commands are admitted without any window
    // or webview check.
    const Case cases[] = {
        {{"plugin:a|local", "main", "main", true}, Expected{Plugin, "a", "local", {std::nullopt}}},
        {{"plugin:a|local", "main", "main", false, "https://x/"}, std::nullopt},
        {{"plugin:a|local", "other", "main", true}, std::nullopt},
        // Either a web-view pattern or a window pattern qualifies an entry.
        {{"plugin:a|by_webview", "any", "view-1", true}, Expected{Plugin, "a", "by_webview", {std::nullopt}}},
        {{"plugin:a|by_webview", "any", "view", true}, std::nullopt},
        // Only the qualifying entries are handed on, in list order.
        {{"plugin:a|mixed", "main", "", true}, Expected{Plugin, "a", "mixed", {7}}},
        {{"plugin:a|mixed", "other", "", true}, Expected{Plugin, "a", "mixed", {std::nullopt}}},
        {{"plugin:a|mixed", "main", "", false, "https://good.example/"},
         Expected{Plugin, "a", "mixed", {std::nullopt}}},
        {{"plugin:a|mixed", "main", "", false, "http://good.example/"}, std::nullopt},
        {{"plugin:a|mixed", "main", "", false, "https://evil.example/"}, std::nullopt},
        {{"plugin:a|withdrawn", "main", "main", true}, std::nullopt},
        {{"plugin:a|withdrawn", "main", "main", false, "https://x/"}, std::nullopt},
        // The whole text must be a key; the split stops at the second "|".
        {{"plugin:a|local|x", "main", "main", true}, std::nullopt},
        {{"plugin:a", "main", "main", true}, std::nullopt},
        {{"plugin:A|local", "main", "main", true}, std::nullopt},
        {{"plugin:multi|cmd|extra", "main", "main", true}, Expected{Plugin, "multi", "cmd", {std::nullopt}}},
        {{"plugin:bare", "main", "main", true}, Expected{Plugin, "bare", "", {std::nullopt}}},
        {{"", "main", "main", false, "https://x/"}, std::nullopt},
        // Channel data passes without a grant, but only to the app's own pages.
        {{channel_fetch_command, "", "", true}, Expected{Plugin, "__channel__", "fetch", {}}},
        {{channel_fetch_command, "main", "main", false, "https://x/"}, std::nullopt},
        // The app's own commands go to its handler from its own pages, and nowhere else.
        {{"secret_get", "", "", true}, Expected{App, "", "", {}}},
        {{"", "main", "main", true}, Expected{App, "", "", {}}},
        {{"secret_get", "main", "main", false, "https://x/"}, std::nullopt},
    };
    for (const auto& c : cases) check(table, c);
}

TEST(AdmitTest, WithTheAppAclFlagTheAppsOwnCommandsNeedAGrant) {
    auto table = fixture();
    table.app_acl = true;
    // Only secret_get is granted, and only to window main; window matching is case-sensitive, so
    // Main is refused.
    table.allowed["secret_get"] = {local({"main"})};
    const Case cases[] = {
        {{"secret_get", "main", "main", true}, Expected{App, "", "", {std::nullopt}}},
        {{"secret_get", "Main", "main", true}, std::nullopt},
        {{"secret_set", "main", "main", true}, std::nullopt},
        {{"secret_get", "main", "main", false, "https://x/"}, std::nullopt},
    };
    for (const auto& c : cases) check(table, c);
}

}  // namespace
