/*
 * Checks the conversions between civil dates, ISO 8601 text, Julian dates and a UTC time counted
 * in microseconds from 1970. Day numbers are compared with known dates and then walked through 400
 * years; text is compared with literals and with a second formatter built on std::chrono and
 * snprintf. The test of the shown second formats a time and parses it back, so it relies on both
 * directions of the text conversion. The last test feeds in values too large for the microsecond
 * count.
 */
#include <cstdio>
#include "core/time.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zorp {
namespace {

// The dates sit around the leap rules: 1900 and 2100 are not leap years but 2000 is, so 2000-02-29
// is day 11016 and 2000-03-01 is 11017. Days before 1970 are negative, with 1969-12-31 at -1. Each
// row is checked in both directions.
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

// The 400 years from 1800 make one whole Gregorian cycle of 146097 days. prev starts on the day
// before the first date, and each date must be one more than its predecessor, which rules out gaps
// and repeats at month and year ends.
TEST(UtcTime, EveryDayOfFourCenturiesRoundTrips) {
    int64_t prev = days_from_civil(1799, 12, 31);
    for (int y = 1800; y < 2200; ++y)
        for (int m = 1; m <= 12; ++m) {
            static constexpr int dim[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
            // The bool adds the leap day: February has 28 + 1 = 29 days in 2000 and 28 + 0 in
            // 1900.
            const int days = dim[m - 1] + (m == 2 && gregorian_leap_year(y));
            for (int d = 1; d <= days; ++d) {
                const int64_t n = days_from_civil(y, m, d);
                ASSERT_EQ(n, prev + 1) << y << "-" << m << "-" << d;
                prev = n;
            }
        }
}

// J2000 is Julian date 2451545.0. Julian days begin at noon, so the midnight before it is
// 2451544.5 and the half day since then goes into the fraction. Both parts are exact in binary, so
// plain equality holds.
TEST(UtcTime, JulianDateOfJ2000) {
    UtcTime t;
    ASSERT_TRUE(parse_iso8601("2000-01-01T12:00:00Z", t));
    const JulianDate jd = julian_date(t);
    EXPECT_EQ(jd.whole, 2451544.5);
    EXPECT_EQ(jd.fraction, 0.5);
}

// Formatting rounds to the decimals asked for: .25 s shows as second 0 and .5 s as second 1. The
// .9996 s case rounds up even with three decimals and carries through the minute, hour and leap
// day to 1 March.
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

// The digits written directly against printf's, for every number of
// decimals, over times from 1957 to 9999 (rounding carries into the next
// second, day and year included).
TEST(UtcTime, FormatAgreesWithPrintf) {
    using namespace std::chrono;
    std::vector<int64_t> micros = {
        -1, 0, 1, 499999, 500000, 999999, 86399999999, 86399999500, -86400000000,
        int64_t(sys_days{year{1957} / 10 / 4}.time_since_epoch() / microseconds{1}),
        int64_t(sys_days{year{2000} / 1 / 1}.time_since_epoch() / microseconds{1}) - 1,
        int64_t(sys_days{year{9999} / 12 / 31}.time_since_epoch() / microseconds{1}) + 86399999999,
    };
    // A fixed start value makes the 2000 pseudo-random times the same on every run, so a failure
    // can be repeated.
    uint64_t x = 0x9e3779b97f4a7c15u;
    for (int i = 0; i < 2000; ++i) {
        x = x * 6364136223846793005u + 1442695040888963407u;
        // Positions 9 and 11 are the 1957 and 9999 entries of the list above; an entry inserted
        // before them would change this range. The shift below drops the low bits, which repeat
        // soonest in a generator of this kind.
        const int64_t from = micros[9], to = micros[11];
        micros.push_back(from + int64_t((x >> 11) % uint64_t(to - from)));
    }
    for (const int64_t us : micros) {
        const UtcTime t{microseconds{us}};
        for (int d = 0; d <= 6; ++d) {
            // The size in microseconds of the last shown digit: 1000000 for d = 0, 1000 for d = 3
            // and 1 for d = 6.
            int64_t unit = 1;
            for (int i = d; i < 6; ++i) unit *= 10;
            // Adding half a unit and then cutting down rounds half up. The remainder of a negative
            // count is negative, hence the second modulo: for -86400000000 with d = 0, shown is
            // -86399500000, its remainder -500000 becomes 500000, and cut is -86400000000 again.
            const UtcTime shown = floor<microseconds>(t + microseconds{unit / 2});
            const UtcTime cut = shown - (shown.time_since_epoch() % microseconds{unit} + microseconds{unit}) %
                                           microseconds{unit};
            const sys_days date = floor<days>(cut);
            const year_month_day ymd{date};
            const hh_mm_ss<microseconds> hms{cut - date};
            char want[64];
            // The last fixed time rounds up into year 10000 for d below 6, where %04d prints five
            // digits.
            int n = std::snprintf(want, sizeof want, "%04d-%02u-%02uT%02d:%02d:%02d", int(ymd.year()),
                                  unsigned(ymd.month()), unsigned(ymd.day()), int(hms.hours().count()),
                                  int(hms.minutes().count()), int(hms.seconds().count()));
            if (d > 0) n += std::snprintf(want + n, sizeof want - size_t(n), ".%0*lld", d,
                                          (long long)(hms.subseconds().count() / unit));
            std::snprintf(want + n, sizeof want - size_t(n), "Z");
            ASSERT_EQ(format_iso8601(t, d), want) << us << " with " << d << " decimals";
        }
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
    // Halves go to the later second on both sides of zero: -500000 belongs to second 0, while
    // -500001 and -1500000 belong to second -1. The expected value comes from the text itself, so
    // sorting and display can't drift apart.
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
    // The limit is 2^62, half the range of int64_t, so a saturated step can still be added to an
    // ordinary time without overflow. NaN goes to the lower limit. The flag chooses how ties
    // round: 2.5 gives 2 (to even) without it and 3 with it.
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
