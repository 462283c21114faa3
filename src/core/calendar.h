// The classic program's calendar and clock conversions: UTC texts from the
// local clock, days of the year, the day-number time scale of the classic
// model and the sidereal angle at the start of a year.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace zorp {

// Full year of a two-digit year by the element-set convention:
// 57..99 -> 1957..1999, 0..56 -> 2000..2056 (other values are taken as full years).
int full_year(int year2);

// The classic leap-year rule: divisible by 4, no century rule, applied alike
// to two-digit and four-digit years.
bool is_leap_year(int16_t y);
// Days of a year by the classic rule.
inline int days_in_year(int y) { return is_leap_year(int16_t(y)) ? 366 : 365; }

// Days before each month of a common year (January first).
inline constexpr int kDaysBeforeMonth[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

std::string two_digits(int16_t n);
int16_t day_of_year(std::string_view date_mm_dd_yyyy);
std::string date_text_from_day(int16_t day, int16_t year);

// The month (1..12) and day of a day of the year by the classic rule; false
// for a day outside the year (the empty month-day part of date_text_from_day).
bool month_and_day(int day_of_year, int year, int& month, int& day);

// A clock reading converted to UTC: the texts the screens show and the same
// date and time as numbers (what the field readers give from the texts).
struct UtcClock {
    std::string utc_date_text;  // "mm-dd-yyyy", empty until the first reading
    std::string utc_time_text;  // "hh:mm:ss"
    int16_t year2 = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // The full year of the date (0 when the date text has no month and day,
    // as a correction of years can leave it) and the microseconds of the second.
    int year = 0;
    int microsecond = 0;
};
void read_utc_clock(UtcClock& clk, std::string_view clock_date, std::string_view clock_time,
                    float utc_correction);
// The same from the clock's date and time as numbers (a real date of the
// Gregorian calendar), without reading texts back.
struct ClockFields {
    int year = 1992, month = 1, day = 1, hour = 0, minute = 0, second = 0;
    int microsecond = 0;  // of the second (the computer's clock; 0 for a set one)
};
void read_utc_clock(UtcClock& clk, const ClockFields& local, float utc_correction);

// The field readers, each read afresh from the UTC texts.
int16_t utc_year2(const UtcClock& clk);
int16_t utc_month(const UtcClock& clk);
int16_t utc_day(const UtcClock& clk);
int16_t utc_hour(const UtcClock& clk);
int16_t utc_minute(const UtcClock& clk);
int16_t utc_second(const UtcClock& clk);

// Days before the month (0, 31, 59, ...) by the single-precision formula, plus 1
// for months after February of a leap year2. (Steps 1 and 2 of day_number_of.)
int day_number_base(int16_t year2, int16_t month);
// The day number of a UTC date and time on the scale of an element set whose
// epoch lies in the (two-digit) epoch year: the count goes on from the epoch
// year across any number of years, forwards and backwards.
double day_number_of(int16_t year2, int16_t month, int16_t day, int16_t hour, int16_t minute,
                     int16_t second, int16_t epoch_year);
// The days from 1 January of the epoch year to 1 January of the time's year
// (negative before the epoch year): the lengths of the years between, each
// 365 or 366 by the leap rule applied to the full year.
int epoch_year_offset(int16_t year2, int16_t epoch_year);
double year_start_sidereal(int16_t year);

}  // namespace zorp
