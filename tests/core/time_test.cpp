#include "core/time.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zorp {
namespace {

TEST(UtcTime, DaysFromCivilKnownDates) {
    struct Case {
        int y, m, d;
        int64_t days;
    } cases[] = {
        {1970, 1, 1, 0},      {1969, 12, 31, -1},   {2000, 3, 1, 11017},  {2000, 2, 29, 11016},
        {1900, 3, 1, -25508}, {2100, 3, 1, 47541},  {1600, 1, 1, -135140}, {2026, 12, 21, 20808},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(days_from_civil(c.y, c.m, c.d), c.days) << c.y << "-" << c.m << "-" << c.d;
        int y, m, d;
        civil_from_days(c.days, y, m, d);
        EXPECT_EQ(y, c.y);
        EXPECT_EQ(m, c.m);
        EXPECT_EQ(d, c.d);
    }
}

TEST(UtcTime, EveryDayOfFourCenturiesRoundTrips) {
    int64_t prev = days_from_civil(1799, 12, 31);
    for (int y = 1800; y < 2200; ++y)
        for (int m = 1; m <= 12; ++m) {
            static constexpr int dim[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
            const int days = dim[m - 1] + (m == 2 && gregorian_leap_year(y));
            for (int d = 1; d <= days; ++d) {
                const int64_t n = days_from_civil(y, m, d);
                ASSERT_EQ(n, prev + 1) << y << "-" << m << "-" << d;
                prev = n;
            }
        }
}

TEST(UtcTime, JulianDateOfJ2000) {
    UtcTime t;
    ASSERT_TRUE(parse_iso8601("2000-01-01T12:00:00Z", t));
    const JulianDate jd = julian_date(t);
    EXPECT_EQ(jd.whole, 2451544.5);
    EXPECT_EQ(jd.fraction, 0.5);
}

TEST(UtcTime, Iso8601ParseAndFormat) {
    struct Case {
        const char* in;
        bool ok;
        const char* out0;
        const char* out3;
    } cases[] = {
        {"2026-12-21T10:00:00Z", true, "2026-12-21T10:00:00Z", "2026-12-21T10:00:00.000Z"},
        {"2026-12-21T10:00:00", true, "2026-12-21T10:00:00Z", "2026-12-21T10:00:00.000Z"},
        {"2024-02-29T23:59:59.9996Z", true, "2024-03-01T00:00:00Z", "2024-03-01T00:00:00.000Z"},
        {"2018-01-21T00:00:00.25Z", true, "2018-01-21T00:00:00Z", "2018-01-21T00:00:00.250Z"},
        {"2018-01-21T00:00:00.5Z", true, "2018-01-21T00:00:01Z", "2018-01-21T00:00:00.500Z"},
        {"2023-02-29T00:00:00Z", false, "", ""},
        {"2026-12-21 10:00:00Z", false, "", ""},
        {"2026-12-21T24:00:00Z", false, "", ""},
        {"2026-12-21T10:00:00.Z", false, "", ""},
        {"2026-12-21T10:00:00Zx", false, "", ""},
        {"now", false, "", ""},
    };
    for (const Case& c : cases) {
        UtcTime t;
        ASSERT_EQ(parse_iso8601(c.in, t), c.ok) << c.in;
        if (!c.ok) continue;
        EXPECT_EQ(format_iso8601(t, 0), c.out0) << c.in;
        EXPECT_EQ(format_iso8601(t, 3), c.out3) << c.in;
    }
}

TEST(UtcTime, BeforeTheUnixEpoch) {
    UtcTime t;
    ASSERT_TRUE(parse_iso8601("1957-10-04T19:28:34.5Z", t));
    EXPECT_LT(micros_of(t), 0);
    EXPECT_EQ(format_iso8601(t, 1), "1957-10-04T19:28:34.5Z");
    const CivilTime c = civil_from_utc(t);
    EXPECT_EQ(c.year, 1957);
    EXPECT_EQ(c.hour, 19);
    EXPECT_DOUBLE_EQ(c.second, 34.5);
}

// The second a pass list sorts by is the one its text shows, on both sides
// of 1970 and at the half seconds.
TEST(UtcTime, ShownSecondIsTheSecondTheTextShows) {
    const int64_t cases[] = {0, 499'999, 500'000, -1, -500'000, -500'001, -1'499'999, -1'500'000,
                             1'516'492'800'499'999, 1'516'492'800'500'000, -86'400'000'000};
    for (int64_t us : cases) {
        SCOPED_TRACE(us);
        const UtcTime t = utc_from_micros(us);
        UtcTime back;
        ASSERT_TRUE(parse_iso8601(format_iso8601(t, 0), back));
        EXPECT_EQ(shown_second(t) * kMicrosPerSecond, micros_of(back));
    }
}

// Moments computed from any input stay representable: a day number or a
// step of absurd size saturates instead of overflowing the microsecond count
// (an element file with an epoch far out of range once did).
TEST(UtcTime, MicrosecondCountsSaturate) {
    constexpr int64_t kLimit = int64_t(1) << 62;
    const struct {
        double micros;
        bool half_away;
        int64_t expected;
    } cases[] = {
        {1.5, false, 2},          {2.5, false, 2},   {2.5, true, 3},     {-2.5, true, -3},
        {1e300, false, kLimit},   {-1e300, true, -kLimit},                {std::nan(""), false, -kLimit},
        {9.3e18, true, kLimit},   {1e6 * 86400 * 365.25 * 10000, false, int64_t(1e6 * 86400 * 365.25 * 10000)},
    };
    for (const auto& c : cases) EXPECT_EQ(saturated_micros(c.micros, c.half_away), c.expected) << c.micros;
    const UtcTime t0 = year_start(2026);
    EXPECT_EQ(micros_of(add_seconds(t0, 1e300)) - micros_of(t0), kLimit);
    EXPECT_EQ(micros_of(add_seconds(t0, -1e300)) - micros_of(t0), -kLimit);
}

}  // namespace
}  // namespace zorp
