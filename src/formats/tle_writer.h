// Element sets written as NORAD element lines: the two lines of a set, and
// whole three-line files (a name line before each pair).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/elements.h"

namespace zorp {

// The five columns of a catalogue number: five digits up to 99999, Alpha-5
// from 100000 to 339999 (a letter without I and O for the ten-thousands, then
// four digits: 100000 is A0000). False for a number outside 0..339999.
bool catalog_number_field(int32_t number, std::string& out);

// Lines 1 and 2 of a set (69 columns each, with their checksums), the values
// rounded to the columns the format gives them. False, with the reason, when a
// value does not fit its columns (a catalogue number past Z9999, an
// eccentricity of 1 or more, a mean motion of 100 revolutions a day or more).
bool tle_lines(const ElementSet& e, std::string& line1, std::string& line2, std::string& reason);

// A three-line file: each set's name line (its trimmed name) and its two lines,
// LF line ends. A set that cannot be written is left out; `skipped` (when
// given) gets "NAME: reason" for each.
std::string three_line_text(const std::vector<ElementSet>& sets, std::vector<std::string>* skipped = nullptr);

}  // namespace zorp
