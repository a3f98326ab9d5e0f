/*
 * Tests the shell plug-in's spawn scope and the opener plug-in's url scope. spawn compiles a
 * CommandScope into a SpawnScope, runs check_spawn against one request and copies out the command
 * it allows. The cases cover argument validation, program name and sidecar matching, deny entries
 * and malformed rules. Another test checks that resolve compiles the rule while building the
 * grants and refuses validators that do not compile. The url tests run check_url against the
 * opener defaults and against a hand-made scope.
 */
#include <gtest/gtest.h>

#include <variant>
#include <nlohmann/json.hpp>

#include "trellis/plugins/opener/permissions.hpp"
#include "trellis/plugins/opener/url_scope.hpp"
#include "trellis/plugins/shell/permissions.hpp"
#include "trellis/plugins/shell/spawn_scope.hpp"

namespace {

using trellis::acl::CommandScope;
using Args = std::vector<std::string>;

// The command that a check lets run, copied out of the request it views.
struct ScopedCommand {
    std::string program;
    bool sidecar = false;
    Args args;
    friend bool operator==(const ScopedCommand&, const ScopedCommand&) = default;
};

// Allows one sidecar program with exactly two arguments: the literal --port, then a digit string.
// The validators are written unanchored; the refusal messages below show them anchored as ^--port$
// and ^\d+$.
const CommandScope agent_rule{.allow = {{
    {"args", {{{"validator", "--port"}}, {{"validator", R"(\d+)"}}}},
    {"name", "binaries/mondrevix-agent"},
    {"sidecar", true},
}}};

// The scope compiled as the grants hold it, then the check.
trellis::Result<ScopedCommand> spawn(const CommandScope& scope, std::string_view program, bool sidecar,
                                     const Args& args) {
    // Compile errors and check errors come back as the same Result error, so a case can compare
    // either message.
    auto rules = trellis::plugins::shell::SpawnScope::compile(scope);
    if (!rules) return rules.error();
    auto allowed =
        trellis::plugins::shell::check_spawn(*rules, {.program = program, .sidecar = sidecar, .args = args});
    if (!allowed) return allowed.error();
    return ScopedCommand{std::string(allowed->program), allowed->sidecar,
                         Args(allowed->args.begin(), allowed->args.end())};
}

// Positions count arguments from 0, so a bad port value is reported at position 1.
std::string mismatch(int position, std::string_view validation) {
    return "Scoped command argument at position " + std::to_string(position) +
           " was found, but failed regex validation " + std::string(validation);
}

std::string missing(int position, std::string_view validation) {
    return "Scoped command argument at position " + std::to_string(position) + " must match regex validation " +
           std::string(validation) + " but it was not found";
}

TEST(SpawnScopeTest, StartsOnlyTheAgentWithValidatedArguments) {
    const std::string agent = "binaries/mondrevix-agent";
    // One MiB of '7's: the matcher must accept it without recursing over its length, and must
    // still catch a trailing x.
    const std::string megabyte_of_digits(1 << 20, '7');
    struct Case {
        std::string program;
        bool sidecar;
        Args args;
        std::variant<ScopedCommand, std::string> expected;  // the command run, or the refusal
    };
    // Arguments beyond the rule's two are dropped rather than refused, so --evil never reaches the
    // program. \d accepts only ASCII digits, so a newline or the two-byte UTF-8 digit fails. The
    // name must match whole, so the bare file name is not found.
    const Case cases[] = {
        {agent, true, {"--port", "0"}, ScopedCommand{agent, true, {"--port", "0"}}},
        {agent, true, {"--port", "65535"}, ScopedCommand{agent, true, {"--port", "65535"}}},
        {agent, true, {"--port", "0", "--evil"}, ScopedCommand{agent, true, {"--port", "0"}}},
        {agent, true, {"--port", "0x1"}, mismatch(1, R"(^\d+$)")},
        {agent, true, {"--port", ""}, mismatch(1, R"(^\d+$)")},
        {agent, true, {"--port", "1\n2"}, mismatch(1, R"(^\d+$)")},
        {agent, true, {"--port", "\xd9\xa3"}, mismatch(1, R"(^\d+$)")},  // ARABIC-INDIC DIGIT THREE
        // Long arguments are matched without recursion over their length.
        {agent, true, {"--port", megabyte_of_digits}, ScopedCommand{agent, true, {"--port", megabyte_of_digits}}},
        {agent, true, {"--port", megabyte_of_digits + "x"}, mismatch(1, R"(^\d+$)")},
        {agent, true, {megabyte_of_digits, "0"}, mismatch(0, "^--port$")},
        {agent, true, {"--ports", "0"}, mismatch(0, "^--port$")},
        {agent, true, {"x--port", "0"}, mismatch(0, "^--port$")},
        {agent, true, {"--port"}, missing(1, R"(^\d+$)")},
        {agent, true, {}, missing(0, "^--port$")},
        {agent, false, {"--port", "0"}, "The scoped command was called with the improper sidecar flag set"},
        {"binaries/other", true, {"--port", "0"}, "Scoped command binaries/other not found"},
        {"mondrevix-agent", true, {"--port", "0"}, "Scoped command mondrevix-agent not found"},
        {"/bin/sh", false, {"-c", "true"}, "Scoped command /bin/sh not found"},
    };
    for (const auto& c : cases) {
        auto result = spawn(agent_rule, c.program, c.sidecar, c.args);
        std::string label = c.program;
        // Each argument is cut to 20 characters so the megabyte cases keep failure labels short.
        for (const auto& arg : c.args) label += " " + arg.substr(0, 20);
        if (const auto* command = std::get_if<ScopedCommand>(&c.expected)) {
            ASSERT_TRUE(result) << label << ": " << result.error().message;
            EXPECT_EQ(*result, *command) << label;
        } else {
            ASSERT_FALSE(result) << label;
            EXPECT_EQ(result.error().message, std::get<std::string>(c.expected)) << label;
        }
    }
}

TEST(SpawnScopeTest, DenyListAndMalformedRulesRefuse) {
    const Args args{"--port", "0"};
    auto check = [&](const CommandScope& scope) {
        auto result = spawn(scope, "binaries/mondrevix-agent", true, args);
        return result ? std::string("allowed") : result.error().message;
    };
    auto denied = agent_rule;
    // A deny entry naming the same program removes it, and the refusal reads as if it had never
    // been allowed.
    denied.deny.push_back({{"name", "binaries/mondrevix-agent"}});
    EXPECT_EQ(check(denied), "Scoped command binaries/mondrevix-agent not found");

    auto bad_regex = agent_rule;
    // An unbalanced ( does not compile as a regex; both malformed rules are checked only for their
    // shared prefix, with rfind at position 0.
    bad_regex.allow[0]["args"][1]["validator"] = "(";
    EXPECT_EQ(check(bad_regex).rfind("Invalid scoped command ", 0), 0u);
    auto bad_arg = agent_rule;
    // Replaces the first argument object with a bare string, which compile rejects rather than
    // taking as a literal.
    bad_arg.allow[0]["args"][0] = "--port";
    EXPECT_EQ(check(bad_arg).rfind("Invalid scoped command ", 0), 0u);
}

// The grants hold the rule compiled; a validator that does not compile fails their build.
TEST(SpawnScopeTest, IsCompiledWhenTheGrantsAreBuilt) {
    using namespace trellis::acl;
    using trellis::plugins::shell::SpawnScope;
    // Uses the shell plug-in's own catalogue, so shell:allow-spawn is resolved as an app would
    // resolve it.
    const CatalogueMap catalogues{{"shell", trellis::plugins::shell::permissions()}};
    auto grants = [&](const CommandScope& scope) {
        return resolve(catalogues, {.windows = {"main"}, .permissions = {{"shell:allow-spawn", scope}}});
    };
    auto built = grants(agent_rule);
    ASSERT_TRUE(built) << built.error().message;
    // The capability's only scoped entry gets id 1. Its compiled object must be a SpawnScope, so a
    // failed cast means the rule was not compiled when the grants were built.
    const auto* rules = dynamic_cast<const SpawnScope*>(built->command_scopes.at(1).compiled.get());
    ASSERT_TRUE(rules);
    const Args args{"--port", "0"};
    EXPECT_TRUE(check_spawn(*rules, {.program = "binaries/mondrevix-agent", .sidecar = true, .args = args}));

    auto back_reference = agent_rule;
    // The regex compiler here rejects back references, so resolve itself fails instead of the
    // later check.
    back_reference.allow[0]["args"][1]["validator"] = R"((\d)\1)";
    auto refused = grants(back_reference);
    ASSERT_FALSE(refused);
    // The message is prefixed with the permission identifier and prints the rule as JSON, with
    // keys in sorted order and backslashes escaped.
    EXPECT_EQ(refused.error().message,
              R"(shell:allow-spawn: Invalid scoped command {"args":[{"validator":"--port"},{"validator":"(\\d)\\1"}],)"
              R"("name":"binaries/mondrevix-agent","sidecar":true}: the validator "(\\d)\\1" at position 1 does not )"
              R"(compile: invalid escape sequence: \1)");
}

TEST(UrlScopeTest, OpensOnlyTheFourSchemesOfTheOpenerDefaults) {
    const auto catalogue = trellis::plugins::opener::permissions();
    // The allow list of the opener's allow-default-urls permission serves as the scope under test.
    const CommandScope scope{.allow = *catalogue.permissions.at("allow-default-urls").scope_allow};
    struct Case {
        const char* url;
        bool allowed;
    };
    const Case cases[] = {
        {"https://mondrevix.dev/docs?a=1#b", true}, {"http://127.0.0.1:8080/", true},
        {"mailto:someone@example.com", true},       {"tel:+441234", true},
        {"https://", true},                          {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},              {"HTTPS://mondrevix.dev/", false},
        {" https://mondrevix.dev/", false},          {"ftp://example.com/", false},
        {"mondrevix://open", false},                 {"", false},
        {"https:/x", false},
    };
    for (const auto& c : cases) {
        auto result = trellis::plugins::opener::check_url(scope, c.url);
        EXPECT_EQ(result.ok(), c.allowed) << c.url;
        if (!result) {
            EXPECT_EQ(result.error().message, std::string("Not allowed to open url ") + c.url);
        }
    }
}

TEST(UrlScopeTest, DenyWinsAndBadPatternsAreErrors) {
    using trellis::plugins::opener::check_url;
    const CommandScope scope{.allow = {{{"url", "https://*"}}, {{"path", "/tmp/*"}}},
                             .deny = {{{"url", "https://evil.example/*"}}}};
    EXPECT_TRUE(check_url(scope, "https://good.example/"));
    EXPECT_EQ(check_url(scope, "https://evil.example/x").error().message,
              "Not allowed to open url https://evil.example/x");
    // An entry keyed path does not admit /tmp/x through check_url; only the url entries are shown
    // to match here.
    EXPECT_EQ(check_url(scope, "/tmp/x").error().message, "Not allowed to open url /tmp/x");
    // Bad entries are errors of the check itself, with the entry echoed as JSON: an unbalanced [
    // and a url value that is not a string.
    EXPECT_EQ(check_url({.allow = {{{"url", "[https"}}}}, "https://x").error().message,
              R"(Invalid url scope {"url":"[https"})");
    EXPECT_EQ(check_url({.allow = {{{"url", 5}}}}, "https://x").error().message, R"(Invalid url scope {"url":5})");
}

}  // namespace
