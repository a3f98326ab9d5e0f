#include <gtest/gtest.h>

#include <time.h>

#include <chrono>
#include <string>

#include "log_support.hpp"
#include "trellis/plugins/log/line.hpp"

namespace {

using trellis::log::Level;
using trellis::plugins::log::format_line;
using namespace std::chrono;

// TZ as the test sets it, and as it was afterwards.
class ZoneOverride {
public:
    explicit ZoneOverride(const char* zone) : zone_("TZ", zone) { ::tzset(); }
    ~ZoneOverride() { ::tzset(); }

private:
    log_support::EnvOverride zone_;
};

system_clock::time_point utc(int y, unsigned mo, unsigned d, int h, int mi, int s, int ms = 0) {
    return sys_days{year{y} / mo / d} + hours{h} + minutes{mi} + seconds{s} + milliseconds{ms};
}

TEST(LogLine, FormatsInUtcWhateverTheTimeZone) {
    // Fourteen hours ahead of UTC: a local-time stamp would show another day and hour.
    ZoneOverride zone("XYZ-14");
    struct Case {
        Level level;
        const char* target;
        std::string message;
        system_clock::time_point time;
        std::string line;
    };
    const Case cases[] = {
        {Level::Info, "sidecar", "ready on 127.0.0.1:53211", utc(2025, 1, 31, 14, 5, 9),
         "[2025-01-31][14:05:09][sidecar][INFO] ready on 127.0.0.1:53211\n"},
        {Level::Error, "app_lib", "updater disabled: no endpoint", utc(2005, 3, 4, 5, 6, 7),
         "[2005-03-04][05:06:07][app_lib][ERROR] updater disabled: no endpoint\n"},
        // Fractions of a second are cut, not rounded.
        {Level::Warn, "app_lib::vault", "keychain not available", utc(2024, 2, 29, 23, 59, 59, 999),
         "[2024-02-29][23:59:59][app_lib::vault][WARN] keychain not available\n"},
        {Level::Debug, "t", "d", utc(1999, 12, 31, 0, 0, 0), "[1999-12-31][00:00:00][t][DEBUG] d\n"},
        {Level::Trace, "t", "", utc(2030, 10, 1, 10, 10, 10), "[2030-10-01][10:10:10][t][TRACE] \n"},
        // Not escaped: a line break starts a second line without a stamp, and any UTF-8 stays.
        {Level::Info, "sidecar", "first\nsecond", utc(2025, 6, 1, 12, 0, 0),
         "[2025-06-01][12:00:00][sidecar][INFO] first\nsecond\n"},
        {Level::Info, "app_lib", "deep link: mondrevix://fork/\xc3\xa9t\xc3\xa9 \"q\" \\", utc(2025, 6, 1, 12, 0, 0),
         "[2025-06-01][12:00:00][app_lib][INFO] deep link: mondrevix://fork/\xc3\xa9t\xc3\xa9 \"q\" \\\n"},
    };
    std::string reused(300, 'x');  // a buffer that held a longer line before
    for (const auto& c : cases) {
        EXPECT_EQ(format_line(c.level, c.target, c.message, c.time), c.line);
        trellis::plugins::log::format_line_into(reused, c.level, c.target, c.message, c.time);
        EXPECT_EQ(reused, c.line);
    }
}

}  // namespace
