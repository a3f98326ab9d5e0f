// The URL parser over the case table that the end-to-end test also gives the web view's own URL
// object: every component and the serialization, or the error.

#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "trellis/url.hpp"

namespace trellis {
namespace {

nlohmann::json load_cases() {
    std::ifstream file(URL_CASES);
    return nlohmann::json::parse(file);
}

TEST(Url, ComponentsAndSerializationMatchTheTable) {
    const auto cases = load_cases();
    ASSERT_GT(cases.size(), 100u);
    for (const auto& expected : cases) {
        const auto input = expected.at("input").get<std::string>();
        SCOPED_TRACE(nlohmann::json(input).dump());
        auto url = parse_url(input);
        if (expected.contains("error")) {
            ASSERT_FALSE(url) << url->href();
            EXPECT_EQ(url.error().message, expected["error"]);
            continue;
        }
        ASSERT_TRUE(url) << url.error().message;
        EXPECT_EQ(url->href(), expected["href"]);
        EXPECT_EQ(url->protocol(), expected["protocol"]);
        EXPECT_EQ(url->scheme() + ':', expected["protocol"]);
        EXPECT_EQ(url->username(), expected["username"]);
        EXPECT_EQ(url->password(), expected["password"]);
        EXPECT_EQ(url->host(), expected["host"]);
        EXPECT_EQ(url->hostname(), expected["hostname"]);
        EXPECT_EQ(url->port(), expected["port"]);
        EXPECT_EQ(url->pathname(), expected["pathname"]);
        EXPECT_EQ(url->search(), expected["search"]);
        EXPECT_EQ(url->hash(), expected["hash"]);

        // The serialization is a fixed point: parsing it again gives the same URL.
        auto again = parse_url(url->href());
        ASSERT_TRUE(again) << again.error().message;
        EXPECT_EQ(again->href(), url->href());
    }
}

// Text that is not UTF-8 is read as the web view reads a string with lone surrogates: each bad
// part becomes U+FFFD, which is then encoded like any other character.
TEST(Url, BytesThatAreNotUtf8BecomeReplacementCharacters) {
    const struct {
        std::string input, href;
    } cases[] = {
        {"http://h/a\xFF" "b?\xC3#\xE2\x82", "http://h/a%EF%BF%BDb?%EF%BF%BD#%EF%BF%BD"},
        {"mondrevix:\xF0\x9F\x98", "mondrevix:%EF%BF%BD"},
    };
    for (const auto& [input, href] : cases) {
        auto url = parse_url(input);
        ASSERT_TRUE(url) << url.error().message;
        EXPECT_EQ(url->href(), href);
    }
    auto bad_host = parse_url("http://a\xFF/");
    ASSERT_FALSE(bad_host);
    EXPECT_EQ(bad_host.error().message, "the URL's host is invalid: the host is not a valid international domain name");
}

}  // namespace
}  // namespace trellis
