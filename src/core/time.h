// Time for the new code: UTC instants, the Gregorian calendar, Julian dates
// and ISO 8601 texts, on <chrono>'s system clock and civil calendar. (The
// classic program's calendar rules, two-digit years and day numbers are in
// calendar.h and classic_clock.h, for the classic screens alone.)
#pragma once
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace zorp {

// A moment in UTC: microseconds since 1970-01-01T00:00:00Z, counted as POSIX
// time counts (every day has 86400 seconds). The one time scale of the orbit
// models, the pass engine, `look` and the rotator and radio link.
using UtcTime = std::chrono::sys_time<std::chrono::microseconds>;

inline constexpr int64_t kMicrosPerSecond = 1'000'000;
inline constexpr int64_t kMicrosPerDay = 86'400'000'000;

// The microseconds since 1970 of a moment, and the moment of a count.
constexpr int64_t micros_of(UtcTime t) { return t.time_since_epoch().count(); }
constexpr UtcTime utc_from_micros(int64_t us) { return UtcTime{std::chrono::microseconds{us}}; }

struct CivilTime {
    int year = 1970, month = 1, day = 1, hour = 0, minute = 0;
    double second = 0;  // with fraction
};

// Gregorian leap year (the century rule included).
bool gregorian_leap_year(int year);
// Days of a month (1..12) of the Gregorian calendar.
int days_in_month(int year, int month);
// Days from 1970-01-01 to the date (negative before it), proleptic Gregorian.
int64_t days_from_civil(int year, int month, int day);
// The date of a day count from 1970-01-01.
void civil_from_days(int64_t days, int& year, int& month, int& day);

UtcTime utc_from_civil(const CivilTime& c);
CivilTime civil_from_utc(UtcTime t);

// The Julian date of a moment split into a whole part ending in .5 (0h UTC of
// its day) and the fraction of that day.
struct JulianDate {
    double whole = 0;
    double fraction = 0;
};
JulianDate julian_date(UtcTime t);

// 0h UTC on 1 January of the year, as a moment.
UtcTime year_start(int year);

// Seconds between two moments (b - a).
double seconds_between(UtcTime a, UtcTime b);
UtcTime add_seconds(UtcTime t, double seconds);
// A count of microseconds from a double, rounded to the nearest (halves to
// even, or away from zero with `half_away`), held within +-2^62 (about
// 146,000 years) so that moments computed from any input stay representable.
int64_t saturated_micros(double micros, bool half_away = false);

// "2026-12-21T10:00:00Z": the Z may be left out, fractional seconds allowed.
bool parse_iso8601(std::string_view text, UtcTime& out);
// "YYYY-MM-DDTHH:MM:SSZ" with the given number of decimals of the second (0 to 6),
// rounded to that many decimals.
std::string format_iso8601(UtcTime t, int decimals = 0);
// The same into `buf` (room for kIso8601Room characters); returns its length.
constexpr size_t kIso8601Room = 48;
size_t format_iso8601_to(char* buf, UtcTime t, int decimals = 0);
// The whole seconds since 1970 that format_iso8601(t, 0) shows.
int64_t shown_second(UtcTime t);

}  // namespace zorp
