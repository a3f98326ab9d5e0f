/*
 * Checks the pure helpers of deep-link handling: picking a link out of the arguments of a second
 * launch, quoting the program path for a desktop entry's Exec line, the text of that entry, and
 * adding a default scheme handler to an existing associations file while keeping its other lines.
 */
#include <gtest/gtest.h>

#include "trellis/plugins/deep_link.hpp"
#include "trellis/plugins/deep_link/registration.hpp"

namespace {

namespace deep_link = trellis::plugins::deep_link;

TEST(DeepLink, SecondLaunchArguments) {
    const std::string program = "/opt/mondrevix/mondrevix";
    const std::vector<std::string> schemes = {"mondrevix"};
    struct Case {
        std::vector<std::string> args;
        std::optional<std::string> link;
    };
    // A link is found only when exactly one argument follows the program and its scheme equals a
    // registered one: another scheme, a longer scheme that merely starts alike, a path, a web URL
    // or two links all give nothing.
    const Case cases[] = {
        {{}, std::nullopt},
        {{program}, std::nullopt},
        {{program, "mondrevix://fork/ab12cd34"}, "mondrevix://fork/ab12cd34"},
        {{program, "mondrevix://fork/ab12cd34", "mondrevix://fork/ef56"}, std::nullopt},
        {{program, "https://mondrevix.dev/fork/ab12cd34"}, std::nullopt},
        {{program, "/home/ada/scene.glb"}, std::nullopt},
        {{program, "other://fork/ab12cd34"}, std::nullopt},
        {{program, "mondrevix-x://fork"}, std::nullopt},
        {{program, "fork/ab12cd34"}, std::nullopt},
        // The parser writes the scheme in lower case, and that is what is compared.
        {{program, "MONDREVIX://x"}, "mondrevix://x"},
        {{program, "mondrevix:open"}, "mondrevix:open"},
    };
    for (const auto& c : cases) {
        auto link = deep_link::link_from_arguments(c.args, schemes);
        // The label shows the first argument after the program, or the entry count when there is
        // none.
        std::string shown = c.args.size() > 1 ? c.args[1] : std::to_string(c.args.size()) + " entries";
        ASSERT_EQ(link.has_value(), c.link.has_value()) << shown;
        if (link) {
            EXPECT_EQ(link->href(), *c.link) << shown;
        }
    }
    // An empty scheme list matches nothing, and a registered scheme with capitals never equals the
    // lower-cased scheme of a parsed link.
    EXPECT_FALSE(deep_link::link_from_arguments({program, "mondrevix://x"}, {}));
    EXPECT_FALSE(deep_link::link_from_arguments({program, "mondrevix://x"}, {"Mondrevix"}));
}

TEST(DeepLink, ExecArgument) {
    const std::pair<std::string, std::string> cases[] = {
        {"/usr/bin/mondrevix", "/usr/bin/mondrevix"},
        {"/opt/My Apps/mondrevix", "\"/opt/My Apps/mondrevix\""},
        {"/opt/a\"b$c`d\\e", "\"/opt/a\\\"b\\$c\\`d\\\\e\""},
        {"/opt/it's/mondrevix", "\"/opt/it's/mondrevix\""},
        {"/opt/100%/mondrevix", "/opt/100%%/mondrevix"},
        {"/opt/a;rm -rf ~/mondrevix", "\"/opt/a;rm -rf ~/mondrevix\""},
    };
    for (const auto& [path, expected] : cases) EXPECT_EQ(deep_link::exec_argument(path), expected) << path;
}

TEST(DeepLink, DesktopEntry) {
    // A backslash is escaped once for the Exec quoting and once more for the key's value.
    EXPECT_EQ(deep_link::desktop_entry_text({.name = "Mondrevix", .program = "/opt/a\\b/mondrevix",
                                             .schemes = {"mondrevix", "mvx"}}),
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Name=Mondrevix\n"
              "Exec=\"/opt/a\\\\\\\\b/mondrevix\" %u\n"
              "Terminal=false\n"
              "NoDisplay=true\n"
              "MimeType=x-scheme-handler/mondrevix;x-scheme-handler/mvx;\n");
}

TEST(DeepLink, DefaultHandlerKeepsTheOtherEntries) {
    const std::string ours = "x-scheme-handler/mondrevix=dev.mondrevix.desktop.desktop";
    // An empty file gets the group; a file without it gets it appended after a blank line, with
    // its missing final line feed added; an existing group gets the line at its end, before the
    // blank line; earlier entries for the scheme, spaces around = included, collapse into one line
    // at the first one's place; a longer scheme with the same start is left alone.
    const std::pair<std::string, std::string> cases[] = {
        {"", "[Default Applications]\n" + ours + "\n"},
        {"# mine\n[Added Associations]\nimage/png=viewer.desktop;",
         "# mine\n[Added Associations]\nimage/png=viewer.desktop;\n\n[Default Applications]\n" + ours + "\n"},
        {"[Default Applications]\ntext/html=browser.desktop\n\n[Added Associations]\nimage/png=viewer.desktop;\n",
         "[Default Applications]\ntext/html=browser.desktop\n" + ours +
             "\n\n[Added Associations]\nimage/png=viewer.desktop;\n"},
        {"[Default Applications]\ntext/html=browser.desktop\nx-scheme-handler/mondrevix = old.desktop\n"
         "x-scheme-handler/mondrevix=older.desktop\nimage/png=viewer.desktop\n",
         "[Default Applications]\ntext/html=browser.desktop\n" + ours + "\nimage/png=viewer.desktop\n"},
        // Only the default group is ours to change.
        {"[Added Associations]\nx-scheme-handler/mondrevix=other.desktop;\n[Default Applications]\n",
         "[Added Associations]\nx-scheme-handler/mondrevix=other.desktop;\n[Default Applications]\n" + ours + "\n"},
        {"[Default Applications]\nx-scheme-handler/mondrevix-beta=beta.desktop\n",
         "[Default Applications]\nx-scheme-handler/mondrevix-beta=beta.desktop\n" + ours + "\n"},
    };
    for (const auto& [before, after] : cases)
        EXPECT_EQ(deep_link::with_default_handler(before, "x-scheme-handler/mondrevix",
                                                  "dev.mondrevix.desktop.desktop"),
                  after)
            << before;
}

}  // namespace
