/*
 * Converts between civil dates, ISO 8601 text, Julian dates and a UTC time counted in whole
 * microseconds from 1970. Parsing checks the fields and then builds the time through
 * utc_from_civil; formatting rounds the time first and splits it into date and clock afterwards.
 * Splits into days round down, so times before 1970 keep a clock reading that counts forward from
 * midnight.
 */
#include "core/time.h"

#include <cmath>
#include <cstdio>

namespace zorp {

bool gregorian_leap_year(int year) { return std::chrono::year{year}.is_leap(); }

// A month outside 1..12 gives 0 days, so no day of the month can pass a test against it.
int days_in_month(int year, int month) {
    if (month < 1 || month > 12) return 0;
    const auto last = std::chrono::year{year} / std::chrono::month{unsigned(month)} / std::chrono::last;
    return int(unsigned(last.day()));
}

// The day is not checked against the month: with a valid month, a day past its end runs on, so 30
// February 2023 counts as 2 March.
int64_t days_from_civil(int year, int month, int day) {
    const std::chrono::year_month_day ymd{std::chrono::year{year}, std::chrono::month{unsigned(month)},
                                          std::chrono::day{unsigned(day)}};
    return std::chrono::sys_days{ymd}.time_since_epoch().count();
}

void civil_from_days(int64_t days, int& year, int& month, int& day) {
    const std::chrono::year_month_day ymd{std::chrono::sys_days{std::chrono::days{days}}};
    year = int(ymd.year());
    month = int(unsigned(ymd.month()));
    day = int(unsigned(ymd.day()));
}

UtcTime utc_from_civil(const CivilTime& c) {
    using namespace std::chrono;
    const sys_days date{year{c.year} / month{unsigned(c.month)} / day{unsigned(c.day)}};
    // Seconds round to the nearest microsecond and may carry: 59.9999996 becomes 60000000
    // microseconds, which is the next minute.
    return date + hours{c.hour} + minutes{c.minute} + microseconds{int64_t(std::nearbyint(c.second * 1e6))};
}

CivilTime civil_from_utc(UtcTime t) {
    using namespace std::chrono;
    // floor, not truncation: one microsecond before 1970 belongs to 31 December 1969 at
    // 23:59:59.999999.
    const sys_days date = floor<days>(t);
    const hh_mm_ss<microseconds> clock{t - date};
    const year_month_day ymd{date};
    CivilTime c;
    c.year = int(ymd.year());
    c.month = int(unsigned(ymd.month()));
    c.day = int(unsigned(ymd.day()));
    c.hour = int(clock.hours().count());
    c.minute = int(clock.minutes().count());
    c.second = double((clock.seconds() + clock.subseconds()).count()) / 1e6;
    return c;
}

JulianDate julian_date(UtcTime t) {
    // 1970-01-01T00:00:00Z is JD 2440587.5.
    const auto date = std::chrono::floor<std::chrono::days>(t);
    // Whole days and the day's fraction stay apart because one double near 2.4 million days
    // resolves only about 40 microseconds. The whole part ends in .5, as Julian days begin at
    // noon, and the fraction is from 0 up to but not including 1.
    return JulianDate{2440587.5 + double(date.time_since_epoch().count()),
                      double((t - date).count()) / double(kMicrosPerDay)};
}

UtcTime year_start(int year) {
    return std::chrono::sys_days{std::chrono::year{year} / std::chrono::January / 1};
}

// Positive when b is the later time.
double seconds_between(UtcTime a, UtcTime b) { return double((b - a).count()) / 1e6; }

int64_t saturated_micros(double micros, bool half_away) {
    // Half the range of int64_t, so a limited value can be added to a time of less than that size
    // without overflow.
    constexpr double kLimit = 4611686018427387904.0;  // 2^62
    // Negated so that NaN lands here and gives the lower limit instead of reaching an undefined
    // conversion.
    if (!(micros > -kLimit)) return -int64_t(kLimit);
    if (!(micros < kLimit)) return int64_t(kLimit);
    // The two ways differ at ties: 2.5 gives 3 with half_away, and 2 with nearbyint in the default
    // rounding mode.
    return half_away ? std::llround(micros) : int64_t(std::nearbyint(micros));
}

UtcTime add_seconds(UtcTime t, double seconds) {
    return t + std::chrono::microseconds{saturated_micros(seconds * 1e6)};
}

namespace {

// Takes exactly n digits, with no sign or blank, and leaves out untouched on failure.
bool digits(std::string_view s, size_t pos, size_t n, int& out) {
    if (pos + n > s.size()) return false;
    int v = 0;
    for (size_t i = pos; i < pos + n; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        v = v * 10 + (s[i] - '0');
    }
    out = v;
    return true;
}

}  // namespace

bool parse_iso8601(std::string_view s, UtcTime& out) {
    // YYYY-MM-DDTHH:MM:SS[.fff...][Z]
    CivilTime c;
    int sec = 0;
    // The order matters: the length test comes before the first direct index, so s[4] to s[16]
    // exist when they are read.
    if (!digits(s, 0, 4, c.year) || s.size() < 19 || s[4] != '-' || !digits(s, 5, 2, c.month) ||
        s[7] != '-' || !digits(s, 8, 2, c.day) || (s[10] != 'T' && s[10] != 't') ||
        !digits(s, 11, 2, c.hour) || s[13] != ':' || !digits(s, 14, 2, c.minute) || s[16] != ':' ||
        !digits(s, 17, 2, sec))
        return false;
    size_t pos = 19;
    int64_t micros = 0;
    if (pos < s.size() && s[pos] == '.') {
        ++pos;
        size_t first = pos;
        // The first decimal is worth 100000 microseconds: ".25" adds 200000 and 50000. After six
        // digits the scale is 0.
        int64_t scale = 100000;
        while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
            // Digits beyond the microsecond are dropped (rounded down).
            if (scale > 0) micros += (s[pos] - '0') * scale;
            scale /= 10;
            ++pos;
        }
        if (pos == first) return false;
    }
    if (pos < s.size() && (s[pos] == 'Z' || s[pos] == 'z')) ++pos;
    // Anything left over fails the text, an offset such as +01:00 included.
    if (pos != s.size()) return false;
    if (c.month < 1 || c.month > 12 || c.day < 1) return false;
    // The month has passed its test by now. A leap second (60) and hour 24 are refused.
    if (c.day > days_in_month(c.year, c.month) || c.hour > 23 || c.minute > 59 || sec > 59) return false;
    c.second = 0;
    // Seconds and microseconds are added as integers, so no rounding of a double enters. out is
    // written only here, so a failed parse leaves it as it was.
    out = utc_from_civil(c) + std::chrono::seconds{sec} + std::chrono::microseconds{micros};
    return true;
}

int64_t shown_second(UtcTime t) {
    // Adding half a second before the floor rounds to the nearest second, ties upward.
    return std::chrono::floor<std::chrono::seconds>(t + std::chrono::microseconds{kMicrosPerSecond / 2})
        .time_since_epoch()
        .count();
}

std::string format_iso8601(UtcTime t, int decimals) {
    char buf[kIso8601Room];
    return std::string(buf, format_iso8601_to(buf, t, decimals));
}

// buf must hold kIso8601Room characters, and callers must use the returned length: the direct path
// writes no terminating zero.
size_t format_iso8601_to(char* buf, UtcTime t, int decimals) {
    using namespace std::chrono;
    if (decimals < 0) decimals = 0;
    if (decimals > 6) decimals = 6;
    int64_t unit = 1;
    // The unit is the last shown digit in microseconds: 3 decimals give 1000, 0 decimals give
    // 1000000.
    for (int i = decimals; i < 6; ++i) unit *= 10;
    // Rounded to the unit, half away from zero of the time line (half up).
    const microseconds step{unit};
    const UtcTime rounded = floor<microseconds>(t + step / 2);
    // % takes the sign of its left side, so the step is added to make the remainder positive
    // before 1970. With no decimals, -1.7 s becomes -1.2 s after the half step, the remainder is
    // 0.8 s, and -2 s is shown.
    const UtcTime shown = rounded - (rounded.time_since_epoch() % step + step) % step;
    // The date comes from the rounded time, so 23:59:59.6 without decimals shows midnight of the
    // next day.
    const sys_days date = floor<days>(shown);
    const year_month_day ymd{date};
    const hh_mm_ss<microseconds> clock{shown - date};
    const int year = int(ymd.year());
    int n = 0;
    if (year >= 0 && year <= 9999) {
        // The digits written directly: the pass lists format millions of times.
        const auto digits = [&](long long v, int width) {
            // Filled from the right, which pads with zeros: 7 in width 2 gives "07".
            for (int i = width - 1; i >= 0; --i, v /= 10) buf[n + i] = char('0' + v % 10);
            n += width;
        };
        const auto sep = [&](char c) { buf[n++] = c; };
        digits(year, 4);
        sep('-');
        digits(unsigned(ymd.month()), 2);
        sep('-');
        digits(unsigned(ymd.day()), 2);
        sep('T');
        digits(clock.hours().count(), 2);
        sep(':');
        digits(clock.minutes().count(), 2);
        sep(':');
        digits(clock.seconds().count(), 2);
        if (decimals > 0) {
            sep('.');
            digits(clock.subseconds().count() / unit, decimals);
        }
        sep('Z');
        return size_t(n);
    }
    constexpr size_t room = kIso8601Room;
    // Years below 0 or above 9999 do not fit the four fixed digits, so snprintf writes the sign or
    // the extra digit.
    n = std::snprintf(buf, room, "%04d-%02u-%02uT%02d:%02d:%02d", year, unsigned(ymd.month()),
                      unsigned(ymd.day()), int(clock.hours().count()), int(clock.minutes().count()),
                      int(clock.seconds().count()));
    if (decimals > 0)
        n += std::snprintf(buf + n, room - size_t(n), ".%0*lld", decimals,
                           (long long)(clock.subseconds().count() / unit));
    n += std::snprintf(buf + n, room - size_t(n), "Z");
    return size_t(n);
}

}  // namespace zorp
