/*
 * Checks the calendar arithmetic and the UTC clock reading against tables of inputs and expected
 * results. Day counts, leap years and two-digit years are tested on their own; the clock tests add
 * a correction in hours to a date and time and read the UTC fields back. Year-start sidereal
 * angles are compared with a separate astronomical formula, and the last test runs the text form
 * and the number form of read_utc_clock side by side. The tests share no state, so their order
 * does not matter.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/calendar.h"
#include "core/time.h"

#include <cstdio>

namespace zorp {
namespace {

// Adding 100 gives the numbers 0 to 99 three digits, so dropping the first leaves them padded: 7
// becomes 107 and then 07. Outside that range the same steps apply: 100 becomes 200 and gives 00,
// while -1 becomes 99 and gives the single digit 9.
TEST(TwoDigits, KeepsEverythingAfterTheFirstDigitOfNPlus100) {
    const struct {
        int16_t n;
        const char* text;
    } cases[] = {{0, "00"}, {7, "07"}, {59, "59"}, {99, "99"}, {100, "00"}, {-1, "9"}};
    for (const auto& c : cases) EXPECT_EQ(two_digits(c.n), c.text) << c.n;
}

// The century changes at 57: 57 to 99 belong to the 1900s, 0 to 56 to the 2000s. Moving that edge
// by one year makes the case 56 or 57 fail.
TEST(FullYear, TwoDigitYearsFollowTheElementSetConvention) {
    const struct {
        int year2, full;
    } cases[] = {{57, 1957}, {99, 1999}, {0, 2000}, {26, 2026}, {56, 2056}};
    for (const auto& c : cases) EXPECT_EQ(full_year(c.year2), c.full) << c.year2;
}

// Divisibility by four is the whole rule, so 1900 counts as a leap year. Among the years 1957 to
// 2056 that two digits can stand for, the one century year is 2000, a leap year anyway. 92 gives
// the same answer as 1992 because 1900 is a multiple of four.
TEST(IsLeapYear, EveryFourthYearWithoutACenturyRule) {
    EXPECT_TRUE(is_leap_year(1992));
    EXPECT_TRUE(is_leap_year(1900));
    EXPECT_TRUE(is_leap_year(0));
    EXPECT_TRUE(is_leap_year(92));
    EXPECT_FALSE(is_leap_year(1991));
    EXPECT_FALSE(is_leap_year(2026));
}

// The leap day is added from March on: 03-01-1992 is 59 + 1 + 1 = 61, while 02-29-1992 is just 31
// + 29 = 60.
TEST(DayOfYear, CountsDaysBeforeTheMonthAndTheLeapDay) {
    const struct {
        const char* date;
        int16_t day;
    } cases[] = {
        {"01-01-1991", 1},  {"03-01-1991", 60}, {"03-01-1992", 61},  {"03-15-1991", 74},
        {"12-31-1992", 366}, {"12-31-1991", 365}, {"02-29-1992", 60}, {"07-04-2026", 185},
        // A month text that is no month adds nothing, but still counts the leap day.
        {"13-05-1991", 5},  {"13-05-1992", 6},
    };
    for (const auto& c : cases) EXPECT_EQ(day_of_year(c.date), c.day) << c.date;
}

TEST(DateTextFromDay, WritesMonthDayAndYear) {
    const struct {
        int16_t day, year;
        const char* text;
    } cases[] = {
        {1, 2026, "01-01-2026"},   {32, 2025, "02-01-2025"},  {59, 2024, "02-28-2024"},
        {60, 1992, "02-29-1992"},  {60, 1991, "03-01-1991"},  {61, 1992, "03-01-1992"},
        {366, 1992, "12-31-1992"}, {365, 1991, "12-31-1991"},
        // Days outside the year give an empty month-day part.
        {366, 1991, "-1991"},      {0, 2025, "-2025"},
    };
    for (const auto& c : cases) EXPECT_EQ(date_text_from_day(c.day, c.year), c.text) << c.day;
}

TEST(DateTextFromDay, IsTheInverseOfDayOfYear) {
    for (int16_t year : {1991, 1992}) {
        // The loop has to stop at the year's own length, because day 366 of 1991 gives a text
        // without month and day that cannot be read back.
        const int days = is_leap_year(year) ? 366 : 365;
        for (int16_t d = 1; d <= days; ++d) {
            EXPECT_EQ(day_of_year(date_text_from_day(d, year)), d) << d << " " << year;
        }
    }
}

// The correction is in hours and may have a fraction: 10:00 with 5.5 gives 15:30, and the seconds
// pass through unchanged. For 12-31-2025 at 22:00 with 30 the sum is 52 hours, which is two days
// and 04:00, so the date becomes 01-02-2026.
TEST(ReadUtcClock, AppliesTheCorrectionAcrossMidnightAndYearEnds) {
    const struct {
        const char *date, *time;
        float correction;
        const char *utc_date, *utc_time;
    } cases[] = {
        {"12-31-1991", "22:30:15", 5, "01-01-1992", "03:30:15"},
        {"01-01-1992", "01:10:00", -3, "12-31-1991", "22:10:00"},
        {"01-01-1993", "01:10:00", -3, "12-31-1992", "22:10:00"},
        {"12-31-1992", "20:00:00", 5, "01-01-1993", "01:00:00"},
        {"07-04-2026", "13:17:05", 5, "07-04-2026", "18:17:05"},
        {"07-04-2026", "10:00:00", 5.5f, "07-04-2026", "15:30:00"},
        {"03-01-2024", "02:00:59", -4, "02-29-2024", "22:00:59"},
        // Corrections of a day or more take as many day steps as needed.
        {"12-31-2025", "22:00:00", 30, "01-02-2026", "04:00:00"},
        {"01-01-2025", "01:00:00", -30, "12-30-2024", "19:00:00"},
        {"12-31-2024", "12:00:00", 48, "01-02-2025", "12:00:00"},
        {"03-01-2025", "00:30:00", -24, "02-28-2025", "00:30:00"},
        {"06-15-2025", "12:00:00", 24, "06-16-2025", "12:00:00"},
    };
    for (const auto& c : cases) {
        // A new clock for each case keeps the result of an earlier reading from passing for this
        // one.
        UtcClock clk;
        read_utc_clock(clk, c.date, c.time, c.correction);
        EXPECT_EQ(clk.utc_date_text, c.utc_date) << c.date << " " << c.time << " " << c.correction;
        EXPECT_EQ(clk.utc_time_text, c.utc_time) << c.date << " " << c.time << " " << c.correction;
    }
}

TEST(UtcFields, ReadTheLastClockReading) {
    UtcClock clk;
    EXPECT_EQ(utc_year2(clk), 0);
    EXPECT_EQ(utc_month(clk), 0);
    EXPECT_EQ(utc_second(clk), 0);

    read_utc_clock(clk, "12-31-2025", "22:04:09", 5);
    // 22:04:09 plus 5 hours is 27:04:09, so the day, month and year all turn over before the
    // fields are read.
    EXPECT_EQ(utc_year2(clk), 26);
    EXPECT_EQ(utc_month(clk), 1);
    EXPECT_EQ(utc_day(clk), 1);
    EXPECT_EQ(utc_hour(clk), 3);
    EXPECT_EQ(utc_minute(clk), 4);
    EXPECT_EQ(utc_second(clk), 9);
}

TEST(DayNumberBase, DaysBeforeEachMonth) {
    const int common[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    for (int16_t month = 1; month <= 12; ++month) {
        EXPECT_EQ(day_number_base(91, month), common[month - 1]) << month;
        EXPECT_EQ(day_number_base(92, month), common[month - 1] + (month > 2 ? 1 : 0)) << month;
    }
}

TEST(DayNumberOf, CountsFromTheStartOfTheEpochYear) {
    const struct {
        int16_t year2, month, day, hour, minute, second, epoch_year;
        double expected;
    } cases[] = {
        {91, 1, 1, 0, 0, 0, 91, 1.0},
        {92, 1, 1, 0, 0, 0, 91, 366.0},
        {93, 1, 1, 0, 0, 0, 92, 367.0},
        {93, 1, 2, 0, 0, 0, 91, 2.0 + 365 + 366},  // two years on: the count goes on
        {92, 3, 1, 12, 0, 0, 92, 61.5},
        {91, 1, 1, 0, 0, 1, 91, 1.0 + 1 / 86400.0},
        // A time in 2000 continues the count of a 1999 epoch.
        {0, 1, 1, 0, 0, 0, 99, 366.0},
        {25, 3, 1, 0, 0, 0, 24, 426.0},
        {26, 7, 4, 6, 30, 0, 25, 550.0 + 0.25 + 30 / 1440.0},
        {24, 1, 1, 0, 0, 0, 25, 1.0 - 366},  // the year before the epoch (a leap year)
        {26, 12, 21, 0, 0, 0, 24, 355.0 + 366 + 365},  // 2026 from 2024 elements
        {23, 1, 1, 0, 0, 0, 26, 1.0 - 365 - 365 - 366},
        {0, 1, 1, 0, 0, 0, 97, 1.0 + 3 * 365},  // over the century
    };
    for (const auto& c : cases) {
        EXPECT_EQ(day_number_of(c.year2, c.month, c.day, c.hour, c.minute, c.second, c.epoch_year),
                  c.expected)
            << c.year2 << "-" << c.month << "-" << c.day << " epoch " << c.epoch_year;
    }
}

// The offset is the number of days from 1 January of the epoch year to 1 January of the other
// year, negative when that year is earlier. From 2018 to 2026 it is 8 * 365 plus the leap days of
// 2020 and 2024, 2922.
TEST(EpochYearOffset, TheCountGoesOnAcrossAnyNumberOfYears) {
    const struct {
        int16_t year2, epoch_year;
        int days;
    } cases[] = {
        {92, 91, 365},  {93, 92, 366},  {0, 99, 365},   {1, 0, 366},    {91, 91, 0},
        {93, 91, 731},  {91, 92, -365}, {92, 93, -366}, {26, 18, 2922}, {18, 26, -2922},
        // 2056 from 1957: 99 years, of which 1960, 1964, ..., 2052 are leap years.
        {56, 57, 99 * 365 + 24},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(epoch_year_offset(c.year2, c.epoch_year), c.days) << c.year2 << " " << c.epoch_year;
    }
    // Forwards and backwards agree, and each year adds its own length.
    for (int e = 57; e < 57 + 100; ++e) {
        // Counting from 57 to 156 and reducing by 100 walks through 1957 to 2056 in time order, so
        // 99 is followed by 0 without a jump back.
        const int16_t epoch = int16_t(e % 100);
        int sum = 0;
        for (int y = e; y < 57 + 100; ++y) {
            const int16_t year2 = int16_t(y % 100);
            EXPECT_EQ(epoch_year_offset(year2, epoch), sum);
            EXPECT_EQ(epoch_year_offset(epoch, year2), -sum);
            // The year's length is added after the checks, so the first pass compares a year with
            // itself and expects 0.
            sum += days_in_year(full_year(year2));
        }
    }
}

TEST(YearStartSidereal, MovesBackEachYearAndForwardEachLeapDay) {
    EXPECT_EQ(year_start_sidereal(1989), 99.6367 / 360);
    EXPECT_DOUBLE_EQ(year_start_sidereal(1993), (99.6367 - 4 * 0.2387 + 0.9856) / 360);
    // The year before 1989 already takes off one leap day (rounding down).
    EXPECT_DOUBLE_EQ(year_start_sidereal(1988), (99.6367 + 0.2387 - 0.9856) / 360);
}

// Greenwich mean sidereal angle in degrees at 0h UT on 31 December of the
// year before `year`, from the usual polynomial in days since 2000 January 1.5.
double gmst_at_year_start_deg(int year) {
    // Julian date of 0h UT on 1 January of a Gregorian year.
    const int y = year - 1;
    // The three integer divisions count the leap days in the complete years before this one, so y
    // must be the previous year.
    const double jd_jan1 = 1721425.5 + 365.0 * y + y / 4 - y / 100 + y / 400;
    // One day is taken off because day number 1.0 is 1 January, which puts the model's zero point
    // on 31 December.
    const double d = (jd_jan1 - 1) - 2451545.0;
    // fmod keeps the sign of its argument, so years before 2000 come out negative and need the
    // extra 360 degrees below.
    double g = std::fmod(280.46061837 + 360.98564736629 * d, 360.0);
    return g < 0 ? g + 360 : g;
}

TEST(YearStartSidereal, AgreesWithTheSkyForFullYears) {
    for (int year = 1989; year <= 2056; ++year) {
        double model = std::fmod(year_start_sidereal(static_cast<int16_t>(year)) * 360, 360.0);
        double diff = std::fabs(model - gmst_at_year_start_deg(year));
        // The shorter way round the circle is taken: 359.95 against 0.02 degrees differ by 0.07,
        // not by 359.93.
        EXPECT_LT(std::fmin(diff, 360 - diff), 0.1) << year;
    }
    // The epoch year of an element set goes through full_year.
    double model = year_start_sidereal(static_cast<int16_t>(full_year(26))) * 360;
    EXPECT_NEAR(std::fmod(model, 360.0), gmst_at_year_start_deg(2026), 0.1);
}

}  // namespace
}  // namespace zorp

namespace zorp {
namespace {

// Tracking reads the clock as numbers: the texts and fields must be exactly
// those the reading of the clock's texts gives, at every minute and second
// around the year ends and leap days, for corrections of either sign.
TEST(ReadUtcClock, NumbersGiveWhatTheTextsGive) {
    // The whole days -24 and the values beyond a day test the day steps; for the huge values it
    // matters only that both forms agree.
    const float corrections[] = {0, -1, 5.5f, -3.75f, 23.99f, -24, 49, -99, 1e9f, -1e9f};
    const ClockFields starts[] = {{1991, 12, 31, 20, 0, 7}, {1992, 2, 28, 22, 30, 59},
                                  {2000, 2, 29, 0, 0, 0},   {2026, 12, 31, 23, 59, 30},
                                  {2100, 2, 28, 23, 0, 1},  {2, 1, 1, 0, 0, 0}};
    int checked = 0;
    for (const ClockFields& start : starts) {
        // Since 7 and 60 have no common factor, these steps reach every minute of the hour over
        // the three days.
        for (int minute = 0; minute < 3 * 1440; minute += 7) {
            ClockFields c = start;
            const int64_t days = days_from_civil(c.year, c.month, c.day);
            // Minutes are counted from midnight of the start date: 20:00 plus 300 minutes is 1500,
            // which is one day and 01:00.
            const int total = c.hour * 60 + c.minute + minute;
            civil_from_days(days + total / 1440, c.year, c.month, c.day);
            c.hour = total % 1440 / 60;
            c.minute = total % 60;
            c.second = (start.second + minute) % 60;
            char date[16], time[16];
            std::snprintf(date, sizeof date, "%02d-%02d-%04d", c.month, c.day, c.year);
            std::snprintf(time, sizeof time, "%02d:%02d:%02d", c.hour, c.minute, c.second);
            for (float corr : corrections) {
                UtcClock from_text, from_numbers;
                read_utc_clock(from_text, date, time, corr);
                read_utc_clock(from_numbers, c, corr);
                ASSERT_EQ(from_numbers.utc_date_text, from_text.utc_date_text) << date << " " << corr;
                ASSERT_EQ(from_numbers.utc_time_text, from_text.utc_time_text) << time << " " << corr;
                // The number form leaves its results in the clock's own fields, while the text
                // form is read through the utc functions, so the two paths stay separate up to
                // this comparison.
                ASSERT_EQ(from_numbers.year2, utc_year2(from_text)) << date << " " << corr;
                ASSERT_EQ(from_numbers.month, utc_month(from_text)) << date << " " << corr;
                ASSERT_EQ(from_numbers.day, utc_day(from_text)) << date << " " << corr;
                ASSERT_EQ(from_numbers.hour, utc_hour(from_text));
                ASSERT_EQ(from_numbers.minute, utc_minute(from_text));
                ASSERT_EQ(from_numbers.second, utc_second(from_text));
                ++checked;
            }
        }
    }
    // Six starts, 618 time steps and 10 corrections make 37080 checks; the limit catches loops
    // that have come to skip most of them.
    EXPECT_GT(checked, 30000);
}

}  // namespace
}  // namespace zorp
