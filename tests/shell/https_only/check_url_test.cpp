// The updater as the shipped host links it: plain HTTP is refused, 127.0.0.1 included.
#include <gtest/gtest.h>

#include "trellis/plugins/updater/transfer.hpp"

namespace {

// check_url refuses every http URL whatever the host, loopback address and name included, and
// quotes the URL in its message; https is accepted. fetch_document returns the same refusal for an
// http URL.
TEST(UpdaterHttpsOnlyTest, RefusesPlainHttpEvenToLoopback) {
    for (const char* url : {"http://127.0.0.1:8080/latest.json", "http://localhost/latest.json", "http://download.example/x"}) {
        auto result = trellis::plugins::updater::check_url(url);
        ASSERT_FALSE(result) << url;
        EXPECT_EQ(result.error().message, std::string("the updater fetches only over HTTPS, not from \"") + url + "\"");
    }
    EXPECT_TRUE(trellis::plugins::updater::check_url("https://download.example/releases/latest.json"));
    auto fetched = trellis::plugins::updater::fetch_document("http://127.0.0.1:9/latest.json");
    ASSERT_FALSE(fetched);
    EXPECT_EQ(fetched.error().message, "the updater fetches only over HTTPS, not from \"http://127.0.0.1:9/latest.json\"");
}

}  // namespace
