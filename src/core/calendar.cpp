// Calendar and clock conversions: UTC texts from the local clock, days of the
// year, the day-number time scale and the sidereal angle at the start of a year.
#include "core/calendar.h"

#include <cmath>
#include <string>

#include "core/numbers.h"

namespace zorp {
namespace {

// Characters [pos, pos + len) of s, as far as s reaches.
std::string_view slice(std::string_view s, std::size_t pos, std::size_t len) {
    if (pos >= s.size()) return {};
    return s.substr(pos, len);
}

std::string_view last_chars(std::string_view s, std::size_t len) {
    return s.size() <= len ? s : s.substr(s.size() - len);
}

// Rounded to the nearest whole number (a half to the even one) and held in
// 16 bits; values beyond the range stop at its ends.
int16_t to_int16(double x) {
    x = std::nearbyint(x);
    if (!(x > -32768.0)) return x != x ? 0 : -32768;
    if (x > 32767.0) return 32767;
    return static_cast<int16_t>(x);
}

int16_t read_int16(std::string_view s) { return to_int16(leading_number(s, false)); }

// Integer division rounding down (towards minus infinity).
int floor_div(int a, int b) {
    int q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

}  // namespace

int full_year(int year2) {
    if (year2 >= 0 && year2 <= 56) return 2000 + year2;
    if (year2 >= 57 && year2 <= 99) return 1900 + year2;
    return year2;  // already a full year (or no two-digit year at all)
}

std::string two_digits(int16_t n) {
    std::string s = std::to_string(static_cast<int>(n) + 100);
    std::size_t first_digit = s.find_first_of("0123456789");
    return first_digit == std::string::npos ? std::string() : s.substr(first_digit + 1);
}

bool is_leap_year(int16_t y) { return y % 4 == 0; }

int16_t day_of_year(std::string_view date) {
    int d = read_int16(slice(date, 3, 2));
    // The days before the month, chosen by the exact two-character month text.
    const std::string_view month = slice(date, 0, 2);
    if (month.size() == 2 && month[0] >= '0' && month[0] <= '1' && month[1] >= '0' &&
        month[1] <= '9') {
        const int m = (month[0] - '0') * 10 + (month[1] - '0');
        if (m >= 1 && m <= 12) d += kDaysBeforeMonth[m - 1];
    }
    int16_t y = read_int16(last_chars(date, 4));
    if (month > std::string_view("02") && is_leap_year(y)) d += 1;
    return static_cast<int16_t>(d);
}

bool month_and_day(int day, int year, int& month, int& dom) {
    if (day == 60) {
        month = is_leap_year(int16_t(year)) ? 2 : 3;
        dom = is_leap_year(int16_t(year)) ? 29 : 1;
        return true;
    }
    int d = day;
    if (is_leap_year(int16_t(year)) && day > 60) d -= 1;
    if (d < 1 || d > 365) return false;
    month = 12;
    while (kDaysBeforeMonth[month - 1] >= d) --month;
    dom = d - kDaysBeforeMonth[month - 1];
    return true;
}

std::string date_text_from_day(int16_t day, int16_t year) {
    std::string month_day;
    int month = 0, dom = 0;
    if (month_and_day(day, year, month, dom)) {
        month_day = two_digits(int16_t(month)) + "-" + two_digits(int16_t(dom));
    }
    int y = year < 0 ? -static_cast<int>(year) : year;
    return month_day + "-" + std::to_string(y);
}

namespace {

// The correction in whole minutes. Corrections beyond a few years are
// meaningless; they are held at that size so that the day and year steps
// stay short and nothing overflows.
int correction_minutes(float utc_correction) {
    constexpr double max_minutes = 4.0 * 366 * 1440;
    double minutes = std::nearbyint(static_cast<double>(60.0f * utc_correction));
    if (minutes != minutes) minutes = 0;
    if (minutes > max_minutes) minutes = max_minutes;
    if (minutes < -max_minutes) minutes = -max_minutes;
    return static_cast<int>(minutes);
}

// The day and year steps: t (minutes of the day, corrected) into 0..1439,
// moving the day of the year d and the year y with it.
void day_and_year_step(int& d, int& y, int& t) {
    // Day step, repeated until the time lies within one day.
    int day_steps = 0;
    while (t < 0) {
        t += 1440;
        d -= 1;
        ++day_steps;
    }
    while (t >= 1440) {
        t -= 1440;
        d += 1;
        ++day_steps;
    }
    // Year step.
    if (day_steps <= 1) {
        if (d == 0) {
            y -= 1;
            d = days_in_year(y);
        } else if (d > days_in_year(y)) {
            d = 1;
            y += 1;
        }
    } else {
        while (d < 1) {
            y -= 1;
            d += days_in_year(y);
        }
        while (d > days_in_year(y)) {
            d -= days_in_year(y);
            y += 1;
        }
    }
}

}  // namespace

void read_utc_clock(UtcClock& clk, std::string_view clock_date, std::string_view clock_time,
                    float utc_correction) {
    int d = day_of_year(clock_date);
    int y = read_int16(last_chars(clock_date, 4));
    int t = 60 * read_int16(slice(clock_time, 0, 2)) + read_int16(slice(clock_time, 3, 2)) +
            correction_minutes(utc_correction);
    day_and_year_step(d, y, t);
    clk.utc_time_text = two_digits(static_cast<int16_t>(t / 60)) + ":" +
                        two_digits(static_cast<int16_t>(t % 60));
    clk.utc_time_text += slice(clock_time, 5, std::string_view::npos);
    clk.utc_date_text = date_text_from_day(static_cast<int16_t>(d), static_cast<int16_t>(y));
    clk.year2 = utc_year2(clk);
    clk.month = utc_month(clk);
    clk.day = utc_day(clk);
    clk.hour = utc_hour(clk);
    clk.minute = utc_minute(clk);
    clk.second = utc_second(clk);
    int month = 0, dom = 0;
    clk.year = month_and_day(d, y, month, dom) ? y : 0;
    clk.microsecond = 0;
}

void read_utc_clock(UtcClock& clk, const ClockFields& local, float utc_correction) {
    int d = local.day + kDaysBeforeMonth[(local.month - 1) % 12];
    if (local.month > 2 && is_leap_year(int16_t(local.year))) d += 1;
    int y = local.year;
    int t = 60 * local.hour + local.minute + correction_minutes(utc_correction);
    day_and_year_step(d, y, t);
    char seconds[4] = {':', char('0' + local.second / 10 % 10), char('0' + local.second % 10), 0};
    clk.utc_time_text = two_digits(static_cast<int16_t>(t / 60)) + ":" +
                        two_digits(static_cast<int16_t>(t % 60)) + seconds;
    clk.utc_date_text = date_text_from_day(static_cast<int16_t>(d), static_cast<int16_t>(y));
    int month = 0, day = 0;
    if (!month_and_day(d, y, month, day)) {
        // No month-day part in the date text: the fields are what it reads as.
        clk.year2 = utc_year2(clk);
        clk.month = utc_month(clk);
        clk.day = utc_day(clk);
        clk.year = 0;
    } else {
        // The last two characters of the year's digits, as the date text has them.
        const int ay = y < 0 ? -y : y;
        clk.year2 = int16_t(ay >= 10 ? ay % 100 : -ay);
        clk.month = int16_t(month);
        clk.day = int16_t(day);
        clk.year = y;
    }
    clk.hour = int16_t(t / 60);
    clk.minute = int16_t(t % 60);
    clk.second = int16_t(local.second);
    clk.microsecond = local.microsecond;
}

int16_t utc_year2(const UtcClock& clk) { return read_int16(last_chars(clk.utc_date_text, 2)); }
int16_t utc_month(const UtcClock& clk) { return read_int16(slice(clk.utc_date_text, 0, 2)); }
int16_t utc_day(const UtcClock& clk) { return read_int16(slice(clk.utc_date_text, 3, 2)); }
int16_t utc_hour(const UtcClock& clk) { return read_int16(slice(clk.utc_time_text, 0, 2)); }
int16_t utc_minute(const UtcClock& clk) { return read_int16(slice(clk.utc_time_text, 3, 2)); }
int16_t utc_second(const UtcClock& clk) { return read_int16(last_chars(clk.utc_time_text, 2)); }

int day_number_base(int16_t year2, int16_t month) {
    // 30.55 and 0.1 held in single precision.
    int base = static_cast<int>(std::floor((month + 2) * 30.549999237060547)) -
               2 * static_cast<int>(std::floor((month + 7) * 0.10000000149011612)) - 91;
    if (month > 2 && is_leap_year(year2)) base += 1;
    return base;
}

namespace {
// Leap years (every fourth) among the years a to b, both included.
int leap_years_between(int a, int b) { return b < a ? 0 : floor_div(b, 4) - floor_div(a - 1, 4); }
}  // namespace

int epoch_year_offset(int16_t year2, int16_t epoch_year) {
    const int year = full_year(year2), epoch = full_year(epoch_year);
    if (year >= epoch) return 365 * (year - epoch) + leap_years_between(epoch, year - 1);
    return -(365 * (epoch - year) + leap_years_between(year, epoch - 1));
}

double day_number_of(int16_t year2, int16_t month, int16_t day, int16_t hour, int16_t minute,
                     int16_t second, int16_t epoch_year) {
    int base = day_number_base(year2, month) + epoch_year_offset(year2, epoch_year);
    return static_cast<double>(day + base) + hour / 24.0 + minute / 1440.0 + second / 86400.0;
}

double year_start_sidereal(int16_t year) {
    int years = year - 1989;
    return (99.6367 - 0.2387 * years + 0.9856 * floor_div(years, 4)) / 360;
}

}  // namespace zorp
