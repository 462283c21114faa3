#include "core/time.h"

#include <cmath>
#include <cstdio>

namespace zorp {

bool gregorian_leap_year(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int days_in_month(int year, int month) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    return days[month - 1] + (month == 2 && gregorian_leap_year(year) ? 1 : 0);
}

namespace {

// Days of the 400-year Gregorian cycle and the offset of 1970-01-01 from
// 0000-03-01 (the calendar counted from March, so that the leap day ends a year).
constexpr int64_t kDaysPer400Years = 146097;
constexpr int64_t kDaysTo1970 = 719468;

int64_t floor_div(int64_t a, int64_t b) {
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

}  // namespace

int64_t days_from_civil(int year, int month, int day) {
    // Years begin on 1 March: January and February belong to the year before.
    const int64_t y = int64_t(year) - (month <= 2 ? 1 : 0);
    const int64_t era = floor_div(y, 400);
    const int64_t year_of_era = y - era * 400;                          // 0..399
    const int64_t month_from_march = (month + 9) % 12;                 // March = 0
    const int64_t day_of_year = (153 * month_from_march + 2) / 5 + day - 1;  // 0..365
    const int64_t day_of_era =
        year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    return era * kDaysPer400Years + day_of_era - kDaysTo1970;
}

void civil_from_days(int64_t days, int& year, int& month, int& day) {
    const int64_t z = days + kDaysTo1970;
    const int64_t era = floor_div(z, kDaysPer400Years);
    const int64_t day_of_era = z - era * kDaysPer400Years;  // 0..146096
    const int64_t year_of_era =
        (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const int64_t mp = (5 * day_of_year + 2) / 153;  // March = 0
    day = int(day_of_year - (153 * mp + 2) / 5 + 1);
    month = int(mp < 10 ? mp + 3 : mp - 9);
    year = int(year_of_era + era * 400 + (month <= 2 ? 1 : 0));
}

UtcTime utc_from_civil(const CivilTime& c) {
    const int64_t days = days_from_civil(c.year, c.month, c.day);
    const int64_t whole_seconds = int64_t(c.hour) * 3600 + int64_t(c.minute) * 60;
    const double us = std::nearbyint(c.second * 1e6);
    return UtcTime{days * kMicrosPerDay + whole_seconds * kMicrosPerSecond + int64_t(us)};
}

CivilTime civil_from_utc(UtcTime t) {
    const int64_t days = floor_div(t.us, kMicrosPerDay);
    int64_t rest = t.us - days * kMicrosPerDay;
    CivilTime c;
    civil_from_days(days, c.year, c.month, c.day);
    c.hour = int(rest / (3600 * kMicrosPerSecond));
    rest -= int64_t(c.hour) * 3600 * kMicrosPerSecond;
    c.minute = int(rest / (60 * kMicrosPerSecond));
    rest -= int64_t(c.minute) * 60 * kMicrosPerSecond;
    c.second = double(rest) / 1e6;
    return c;
}

JulianDate julian_date(UtcTime t) {
    // 1970-01-01T00:00:00Z is JD 2440587.5.
    const int64_t days = floor_div(t.us, kMicrosPerDay);
    const int64_t rest = t.us - days * kMicrosPerDay;
    return JulianDate{2440587.5 + double(days), double(rest) / double(kMicrosPerDay)};
}

UtcTime year_start(int year) { return UtcTime{days_from_civil(year, 1, 1) * kMicrosPerDay}; }

double seconds_between(UtcTime a, UtcTime b) { return double(b.us - a.us) / 1e6; }

UtcTime add_seconds(UtcTime t, double seconds) {
    return UtcTime{t.us + int64_t(std::nearbyint(seconds * 1e6))};
}

namespace {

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
    if (pos != s.size()) return false;
    if (c.month < 1 || c.month > 12 || c.day < 1) return false;
    if (c.day > days_in_month(c.year, c.month) || c.hour > 23 || c.minute > 59 || sec > 59) return false;
    c.second = 0;
    out = utc_from_civil(c);
    out.us += int64_t(sec) * kMicrosPerSecond + micros;
    return true;
}

int64_t shown_second(UtcTime t) { return floor_div(t.us + kMicrosPerSecond / 2, kMicrosPerSecond); }

std::string format_iso8601(UtcTime t, int decimals) {
    if (decimals < 0) decimals = 0;
    if (decimals > 6) decimals = 6;
    int64_t unit = 1;
    for (int i = decimals; i < 6; ++i) unit *= 10;
    // Rounded to the unit, half away from zero of the time line (half up).
    const int64_t rounded = floor_div(t.us + unit / 2, unit) * unit;
    const int64_t days = floor_div(rounded, kMicrosPerDay);
    int64_t rest = rounded - days * kMicrosPerDay;
    int y, mo, d;
    civil_from_days(days, y, mo, d);
    const int64_t secs = rest / kMicrosPerSecond;
    const int64_t frac = (rest % kMicrosPerSecond) / unit;
    char buf[64];
    int n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", y, mo, d,
                          int(secs / 3600), int(secs / 60 % 60), int(secs % 60));
    if (decimals > 0) n += std::snprintf(buf + n, sizeof buf - size_t(n), ".%0*lld", decimals, (long long)frac);
    std::snprintf(buf + n, sizeof buf - size_t(n), "Z");
    return buf;
}

}  // namespace zorp
