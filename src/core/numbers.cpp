/*
 * Reads numbers in two ways. read_decimal and read_integer accept a text only when all of it is
 * the number. leading_number skips blanks, lets number_length measure the number in front and
 * passes just that slice to number_value, so strtod never sees forms such as "0x10" or "inf".
 */
#include "core/numbers.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace zorp {

namespace {
bool is_digit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

bool read_decimal(std::string_view s, double& out, bool allow_exponent) {
    // std::from_chars takes a minus sign but no plus, so one leading plus comes off first.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty() || s.front() == '+') return false;
    const auto format = allow_exponent ? std::chars_format::general : std::chars_format::fixed;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), out, format);
    // "1.5x" fails on the end pointer, "inf" on isfinite; `out` may already be overwritten when
    // this returns false.
    return r.ec == std::errc() && r.ptr == s.data() + s.size() && std::isfinite(out);
}

bool read_integer(std::string_view s, long long& out) {
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty() || s.front() == '+') return false;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// Ties go to even under the default rounding mode: 2.5 gives 2, 3.5 gives 4.
double round_half_even(double v) { return std::nearbyint(v); }

size_t number_length(std::string_view s, bool allow_exponent) {
    size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t digits = 0;
    while (i < s.size() && is_digit(s[i])) ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && is_digit(s[i])) ++i, ++digits;
    }
    if (digits == 0) return 0;
    if (allow_exponent && i < s.size() &&
        (s[i] == 'e' || s[i] == 'E' || s[i] == 'd' || s[i] == 'D')) {
        // j looks ahead, so an exponent without digits is left out: "5E+" has length 1, "5E+3"
        // length 4.
        size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
        if (j < s.size() && is_digit(s[j])) {
            while (j < s.size() && is_digit(s[j])) ++j;
            i = j;
        }
    }
    return i;
}

double number_value(std::string_view s, bool& overflow) {
    // The copy supplies the terminating zero strtod needs and can be edited.
    std::string t(s);
    for (char& c : t)
        if (c == 'd' || c == 'D') c = 'e';
    errno = 0;
    const double v = std::strtod(t.c_str(), nullptr);
    // ERANGE can also mean underflow; only an infinite result counts as overflow.
    overflow = (errno == ERANGE && std::isinf(v));
    return v;
}

double leading_number(std::string_view s, bool allow_exponent) {
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n')) ++i;
    s.remove_prefix(i);
    const size_t n = number_length(s, allow_exponent);
    if (n == 0) return 0;
    bool overflow = false;
    const double v = number_value(s.substr(0, n), overflow);
    return overflow ? 0 : v;
}

}  // namespace zorp
