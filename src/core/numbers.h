// Scanning decimal numbers out of texts, the one way every reader of the
// program does it, and rounding.
#pragma once
#include <cstddef>
#include <string_view>

namespace zorp {

// Length of the decimal number at the very start of s: an optional sign,
// digits, an optional point with more digits (at least one digit in all) and,
// with allow_exponent, an exponent (E or D, optional sign, digits). 0 when none.
size_t number_length(std::string_view s, bool allow_exponent);

// The value of the characters of a number as number_length finds them (a D
// exponent reads as E); `overflow` tells that it lies beyond a double.
double number_value(std::string_view token, bool& overflow);

// The number at the start of a text: blanks, tabs and line feeds skipped,
// then as number_length; reading stops at the first character that cannot
// continue it. No number, or one beyond a double, gives 0.
double leading_number(std::string_view s, bool allow_exponent = true);

// The numbers of the modern inputs (options, OMM, CSV, element lines): the
// whole text, no blanks, an optional sign ('+' too), then as std::from_chars
// reads it, correctly rounded. A decimal is finite; allow_exponent false
// takes only plain decimals ("1e5" is refused). False for anything else.
// The classic scanners above stay apart: they stop where a number ends.
bool read_decimal(std::string_view s, double& out, bool allow_exponent = true);
bool read_integer(std::string_view s, long long& out);

// Rounded to the nearest integer, an exact half to the even one.
double round_half_even(double v);

}  // namespace zorp
