// Where a window that keeps to the app's pages lets a navigation go.
#include <gtest/gtest.h>

#include "trellis/navigation.hpp"

namespace {

using trellis::judge_navigation;
using trellis::keeps_top;
using trellis::NavigationVerdict;

// Every case is judged against this origin; the bare origin with no path, a longer host that
// begins with it, and an added port are all expected to be refused.
constexpr const char* origin = "trellis://localhost";

// Pages under the origin stay. about:blank, about:srcdoc and loopback-IP http(s) may load in a
// frame only. Web, mail and phone links are handed to the desktop, including localhost by name and
// a host that merely begins with the loopback address. Any other scheme, the empty string and
// non-URL text are refused.
TEST(Navigation, KeepsTheAppsPagesAndHandsOffOnlyWhatTheDesktopOpens) {
    struct Case {
        const char* url;
        NavigationVerdict verdict;
    };
    const Case cases[] = {
        {"trellis://localhost/", NavigationVerdict::Stay},
        {"trellis://localhost/projects/abc?x=1#y", NavigationVerdict::Stay},
        {"trellis://localhost", NavigationVerdict::Refuse},
        {"trellis://localhost.evil.test/", NavigationVerdict::Refuse},
        {"trellis://localhost:8080/", NavigationVerdict::Refuse},
        {"trellis://other/", NavigationVerdict::Refuse},
        {"about:blank", NavigationVerdict::FrameOnly},
        {"about:srcdoc", NavigationVerdict::FrameOnly},
        {"http://127.0.0.1:5173/preview", NavigationVerdict::FrameOnly},
        {"https://127.0.0.1/", NavigationVerdict::FrameOnly},
        {"http://localhost:5173/", NavigationVerdict::HandOff},
        {"https://example.test/a", NavigationVerdict::HandOff},
        {"HTTP://EXAMPLE.TEST", NavigationVerdict::HandOff},
        {"http://127.0.0.1.evil.test/", NavigationVerdict::HandOff},
        {"mailto:someone@example.test", NavigationVerdict::HandOff},
        {"tel:+15550100", NavigationVerdict::HandOff},
        {"file:///etc/passwd", NavigationVerdict::Refuse},
        {"data:text/html,<p>x</p>", NavigationVerdict::Refuse},
        {"blob:trellis://localhost/1234", NavigationVerdict::Refuse},
        {"javascript:alert(1)", NavigationVerdict::Refuse},
        {"ftp://example.test/", NavigationVerdict::Refuse},
        {"about:config", NavigationVerdict::Refuse},
        {"mondrevix://open", NavigationVerdict::Refuse},
        {"", NavigationVerdict::Refuse},
        {"not a url", NavigationVerdict::Refuse},
    };
    // Streaming the URL makes a failed expectation name its case.
    for (const auto& c : cases) EXPECT_EQ(judge_navigation(c.url, origin), c.verdict) << c.url;
}

// keeps_top is narrower than the frame rules: a loopback preview and about:blank may load in a
// frame, yet neither they nor a look-alike host are kept in the top-level window.
TEST(Navigation, OnlyTheAppsAnswersReachTheTop) {
    EXPECT_TRUE(keeps_top("trellis://localhost/index.html", origin));
    for (const char* url : {"http://127.0.0.1:5173/", "about:blank", "trellis://localhost.evil.test/"})
        EXPECT_FALSE(keeps_top(url, origin)) << url;
}

}  // namespace
