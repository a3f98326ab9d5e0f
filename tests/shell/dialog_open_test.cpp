/*
 * Tests the two halves of the open dialog's handling: open_options turns the body of a
 * plugin:dialog|open request into FileChooserOptions or an error message naming the bad member,
 * and open_answer turns the chosen paths into the JSON reply.
 */
#include <gtest/gtest.h>

#include <variant>

#include "trellis/plugins/dialog/open_options.hpp"

namespace {

using trellis::FileChooserOptions;
using trellis::plugins::dialog::open_answer;
using trellis::plugins::dialog::open_options;
using Pick = FileChooserOptions::Pick;
using Count = FileChooserOptions::Count;
using nlohmann::json;

trellis::Result<FileChooserOptions> read(const json& arguments) {
    // Only the command name and body are set; the command name appears in every error message.
    trellis::InvokeRequest request{.command = "plugin:dialog|open", .body = arguments};
    return open_options(request);
}

std::string invalid(const std::string& problem) {
    return "invalid argument `options` of command `plugin:dialog|open`: " + problem;
}

TEST(DialogOpenTest, OptionsAreReadMemberByMember) {
    struct Case {
        json arguments;
        std::variant<FileChooserOptions, std::string> expected;  // the options, or the error
    };
    // Absent, null or empty options give the defaults; null members count as absent, unknown
    // members are ignored, directory false keeps the default pick, and extensions keep their case.
    // Errors name the member by its path, as in filters[0].extensions[1], and a relative
    // defaultPath is refused.
    const Case cases[] = {
        {json::object(), FileChooserOptions{}},
        {{{"options", nullptr}}, FileChooserOptions{}},
        {{{"options", json::object()}}, FileChooserOptions{}},
        {{{"options", {{"title", "Pick"}, {"multiple", true}, {"directory", false}, {"defaultPath", "/tmp"}}}},
         FileChooserOptions{.count = Count::Many, .title = "Pick", .default_path = "/tmp"}},
        {{{"options", {{"directory", true}, {"title", nullptr}, {"somethingElse", 1}}}},
         FileChooserOptions{.pick = Pick::Folder}},
        {{{"options", {{"filters", {{{"name", "Images"}, {"extensions", {"png", "JPG"}}}, {{"name", "All"}, {"extensions", {"*"}}}}}}}},
         FileChooserOptions{.filters = {{"Images", {"png", "JPG"}}, {"All", {"*"}}}}},
        {{{"options", "yes"}}, invalid("expected an object, got string")},
        {{{"options", {{"title", 5}}}}, invalid("`title` must be a text, got number")},
        {{{"options", {{"multiple", "true"}}}}, invalid("`multiple` must be a boolean, got string")},
        {{{"options", {{"directory", 1}}}}, invalid("`directory` must be a boolean, got number")},
        {{{"options", {{"defaultPath", json::array()}}}}, invalid("`defaultPath` must be a text, got array")},
        {{{"options", {{"defaultPath", "docs"}}}}, invalid("`defaultPath` must be an absolute path, got \"docs\"")},
        {{{"options", {{"filters", "png"}}}}, invalid("`filters` must be a list, got string")},
        {{{"options", {{"filters", {"png"}}}}}, invalid("`filters[0]` must be an object, got string")},
        {{{"options", {{"filters", {{{"extensions", {"png"}}}}}}}}, invalid("`filters[0].name` must be a text, got null")},
        {{{"options", {{"filters", {{{"name", "A"}, {"extensions", {"png"}}}, {{"name", "B"}}}}}}},
         invalid("`filters[1].extensions` must be a list, got null")},
        {{{"options", {{"filters", {{{"name", "A"}, {"extensions", {"png", 7}}}}}}}},
         invalid("`filters[0].extensions[1]` must be a text, got number")},
        {json::array(), "invalid argument `options` of command `plugin:dialog|open`: the arguments are array, not an object"},
    };
    for (const auto& c : cases) {
        auto result = read(c.arguments);
        // The expected side decides the check: options must compare equal, and an error must match
        // word for word.
        if (const auto* options = std::get_if<FileChooserOptions>(&c.expected)) {
            ASSERT_TRUE(result) << c.arguments << ": " << result.error().message;
            EXPECT_EQ(*result, *options) << c.arguments;
        } else {
            ASSERT_FALSE(result) << c.arguments;
            EXPECT_EQ(result.error().message, std::get<std::string>(c.expected)) << c.arguments;
        }
    }
}

TEST(DialogOpenTest, TheAnswerIsNullAPathOrAList) {
    const FileChooserOptions one{};
    const FileChooserOptions many{.count = Count::Many};
    // A cancelled dialog and an empty choice both give null; with Count::Many even a single path
    // comes back in an array, otherwise as a plain string.
    EXPECT_EQ(open_answer(one, std::nullopt), nullptr);
    EXPECT_EQ(open_answer(many, std::nullopt), nullptr);
    EXPECT_EQ(open_answer(one, std::vector<std::string>{}), nullptr);
    EXPECT_EQ(open_answer(one, std::vector<std::string>{"/a b/c"}), "/a b/c");
    EXPECT_EQ(open_answer(many, std::vector<std::string>{"/a"}), json({"/a"}));
    EXPECT_EQ(open_answer(many, std::vector<std::string>{"/a", "/b"}), json({"/a", "/b"}));
}

}  // namespace
