// Calendar and clock conversions: UTC texts from the local clock, days of the
// year, the day-number time scale and the sidereal angle at the start of a year.
#include <cmath>
#include <string>

#include "model/model.h"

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

// A decimal number at the start of a text: leading blanks, an optional sign,
// digits, an optional point and more digits. Anything else ends it; no digits
// at all gives 0.
double read_decimal(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    double value = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') value = value * 10 + (s[i++] - '0');
    if (i < s.size() && s[i] == '.') {
        ++i;
        double scale = 1;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
            scale /= 10;
            value += (s[i++] - '0') * scale;
        }
    }
    return negative ? -value : value;
}

// Rounded to the nearest whole number (a half to the even one) and held in
// 16 bits; values beyond the range stop at its ends.
int16_t to_int16(double x) {
    x = std::nearbyint(x);
    if (!(x > -32768.0)) return x != x ? 0 : -32768;
    if (x > 32767.0) return 32767;
    return static_cast<int16_t>(x);
}

int16_t read_int16(std::string_view s) { return to_int16(read_decimal(s)); }

int days_in_year(int y) { return is_leap_year(static_cast<int16_t>(y)) ? 366 : 365; }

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
    static constexpr struct {
        const char* text;
        int days_before;
    } months[] = {{"01", 0},   {"02", 31},  {"03", 59},  {"04", 90},  {"05", 120}, {"06", 151},
                  {"07", 181}, {"08", 212}, {"09", 243}, {"10", 273}, {"11", 304}, {"12", 334}};
    int d = read_int16(slice(date, 3, 2));
    std::string_view month = slice(date, 0, 2);
    for (const auto& m : months) {
        if (month == m.text) {
            d += m.days_before;
            break;
        }
    }
    int16_t y = read_int16(last_chars(date, 4));
    if (month > std::string_view("02") && is_leap_year(y)) d += 1;
    return static_cast<int16_t>(d);
}

std::string date_text_from_day(int16_t day, int16_t year) {
    std::string month_day;
    if (day == 60) {
        month_day = is_leap_year(year) ? "02-29" : "03-01";
    } else {
        int d = day;
        if (is_leap_year(year) && day > 60) d -= 1;
        static constexpr struct {
            int last;
            const char* text;
            int days_before;
        } months[] = {{31, "01-", 0},    {59, "02-", 31},   {90, "03-", 59},   {120, "04-", 90},
                      {151, "05-", 120}, {181, "06-", 151}, {212, "07-", 181}, {243, "08-", 212},
                      {273, "09-", 243}, {304, "10-", 273}, {334, "11-", 304}, {365, "12-", 334}};
        if (d >= 1 && d <= 365) {
            for (const auto& m : months) {
                if (d <= m.last) {
                    month_day = std::string(m.text) +
                                two_digits(static_cast<int16_t>(d - m.days_before));
                    break;
                }
            }
        }
    }
    int y = year < 0 ? -static_cast<int>(year) : year;
    return month_day + "-" + std::to_string(y);
}

void read_utc_clock(UtcClock& clk, std::string_view clock_date, std::string_view clock_time,
                    float utc_correction) {
    int d = day_of_year(clock_date);
    int y = read_int16(last_chars(clock_date, 4));

    // The correction in whole minutes. Corrections beyond a few years are
    // meaningless; they are held at that size so that the day and year steps
    // below stay short and nothing overflows.
    constexpr double max_minutes = 4.0 * 366 * 1440;
    double minutes = std::nearbyint(static_cast<double>(60.0f * utc_correction));
    if (minutes != minutes) minutes = 0;
    if (minutes > max_minutes) minutes = max_minutes;
    if (minutes < -max_minutes) minutes = -max_minutes;

    int t = 60 * read_int16(slice(clock_time, 0, 2)) + read_int16(slice(clock_time, 3, 2)) +
            static_cast<int>(minutes);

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

    std::string time_text = two_digits(static_cast<int16_t>(t / 60)) + ":" +
                            two_digits(static_cast<int16_t>(t % 60));
    time_text += slice(clock_time, 5, std::string_view::npos);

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

    clk.utc_time_text = std::move(time_text);
    clk.utc_date_text = date_text_from_day(static_cast<int16_t>(d), static_cast<int16_t>(y));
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

int epoch_year_step(int16_t year2, int16_t epoch_year) {
    if (full_year(year2) != full_year(epoch_year) + 1) return 0;
    return is_leap_year(epoch_year) ? 366 : 365;
}

double day_number_of(int16_t year2, int16_t month, int16_t day, int16_t hour, int16_t minute,
                     int16_t second, int16_t epoch_year) {
    int base = day_number_base(year2, month) + epoch_year_step(year2, epoch_year);
    return static_cast<double>(day + base) + hour / 24.0 + minute / 1440.0 + second / 86400.0;
}

double year_start_sidereal(int16_t year) {
    int years = year - 1989;
    return (99.6367 - 0.2387 * years + 0.9856 * floor_div(years, 4)) / 360;
}

}  // namespace zorp
