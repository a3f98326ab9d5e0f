/*
 * Checks that every command the plug-ins' page scripts send to the bridge is either handled by the
 * plug-in that the access check assigns it to, or refused by that check. The test gathers the
 * builder's plug-ins and the run-time plug-ins, builds the generated context from the builder's
 * catalogues, and scans each page script for invoke calls. Each command found is admitted against
 * the manifest's grants as window main from the local origin. The owning plug-in's command list
 * must then contain the admitted command name.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>
#include <string>
#include <nlohmann/json.hpp>

#include "lib/host.hpp"

namespace {

// Every command that a page script of the host's plug-ins sends, through the host's own grants to
// window main: the plug-in has an entry for it, or the access check refuses it; never "not found".
TEST(PageScriptCommandsTest, EveryCommandSentIsHandledOrRefused) {
    trellis::Builder builder = app_lib::assemble();
    std::vector<const trellis::Plugin*> plugins;
    for (const auto& plugin : builder.plugins()) plugins.push_back(plugin.get());
    // Run-time plug-ins are not in the builder, so they are appended here; without them their page
    // scripts' invoke calls would go unchecked.
    auto later = app_lib::run_time_plugins();
    for (const auto& plugin : later) plugins.push_back(plugin.get());
    const auto manifest = app_lib::build_generated_context({}, app_lib::plugin_catalogues(builder));

    std::set<std::string> sent;
    // Captures only the first argument of each invoke call, and only when it is a double-quoted
    // literal, so a name built at run time is not matched.
    const std::regex invoke(R"re(__trellisBridge__\.invoke\("([^"]+)")re");
    for (const auto* plugin : plugins)
        for (const auto& script : plugin->page_scripts())
            for (std::sregex_iterator it(script.begin(), script.end(), invoke), end; it != end; ++it)
                sent.insert((*it)[1]);
    // Pins the set of sent commands, so a new invoke call in any page script makes this check fail
    // until the set is updated.
    EXPECT_EQ(sent, (std::set<std::string>{"plugin:dialog|confirm", "plugin:dialog|message", "plugin:opener|open_url"}));

    for (const auto& command : sent) {
        auto admission = trellis::acl::admit(manifest.acl.grants, {.command = command,
                                                                   .window = "main",
                                                                   .webview = "main",
                                                                   .local = true,
                                                                   .url = "trellis://localhost/index.html"});
        if (!admission) {
            EXPECT_EQ(admission.error().message, "Command " + command + " not allowed by ACL");
            continue;
        }
        // The owner is looked up by the plugin name that the admission reports, and the command by
        // the admitted name rather than by the sent text.
        auto owner = std::find_if(plugins.begin(), plugins.end(),
                                  [&](const trellis::Plugin* p) { return p->name() == admission->plugin; });
        ASSERT_NE(owner, plugins.end()) << command;
        auto entries = (*owner)->commands();
        bool handled = std::any_of(entries.begin(), entries.end(),
                                   [&](const trellis::Command& c) { return c.name == admission->command; });
        EXPECT_TRUE(handled) << command;
    }
}

}  // namespace
