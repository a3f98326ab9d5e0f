#include <gtest/gtest.h>

#include "lib/deep_links.hpp"

namespace {

TEST(DeepLinks, RecordShowsSchemeHostAndPathOnly) {
    const std::pair<std::string, std::string> cases[] = {
        {"mondrevix://fork/ab12cd34", "deep link: mondrevix://fork/ab12cd34"},
        {"mondrevix://auth/callback?code=4f2a&state=x#done", "deep link: mondrevix://auth/callback"},
        {"mondrevix:open", "deep link: mondrevix://open"},
        {"mondrevix://ada:secret@fork/ab12cd34", "deep link: mondrevix://fork/ab12cd34"},
        {"mondrevix://fork:8443/ab12cd34", "deep link: mondrevix://fork/ab12cd34"},
        {"MONDREVIX://fork/ab12cd34", "deep link: mondrevix://fork/ab12cd34"},
        {"mondrevix://", "deep link: mondrevix://"},
    };
    for (const auto& [link, record] : cases) {
        auto url = trellis::parse_url(link);
        ASSERT_TRUE(url) << link;
        EXPECT_EQ(app_lib::deep_link_record(*url), record) << link;
    }
}

TEST(DeepLinks, PayloadIsAllLinksOrNothing) {
    struct Case {
        std::string payload;
        std::optional<std::vector<std::string>> links;
    };
    const Case cases[] = {
        {"mondrevix://fork/ab12cd34", std::nullopt},
        {"[\"mondrevix://fork/ab12cd34\"", std::nullopt},
        {"{\"url\":\"mondrevix://fork/ab12cd34\"}", std::nullopt},
        {"\"mondrevix://fork/ab12cd34\"", std::nullopt},
        {"[42]", std::nullopt},
        {"[null]", std::nullopt},
        {"[\"not a link\",\"mondrevix://fork/ab12cd34\"]", std::nullopt},
        {"[\"mondrevix://fork/ab12cd34\"] x", std::nullopt},
        {"[]", std::vector<std::string>{}},
        {"[\"mondrevix://fork/ab12cd34\"] \n\t", std::vector<std::string>{"mondrevix://fork/ab12cd34"}},
        {"[\"mondrevix://fork/ab12cd34\",\"mondrevix://auth/callback?code=1\"]",
         std::vector<std::string>{"mondrevix://fork/ab12cd34", "mondrevix://auth/callback?code=1"}},
    };
    for (const auto& c : cases) {
        auto links = app_lib::links_of_payload(c.payload);
        ASSERT_EQ(links.has_value(), c.links.has_value()) << c.payload;
        if (!links) continue;
        std::vector<std::string> texts;
        for (const auto& link : *links) texts.push_back(link.href());
        EXPECT_EQ(texts, *c.links) << c.payload;
    }
}

}  // namespace
