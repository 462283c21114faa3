// The NORAD two-line element format: one element set from its two lines.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/elements.h"

namespace zorp {

// The checksum digit of a line: the digits of columns 1 to 68 added, a minus
// sign counting 1, modulo 10.
int tle_checksum(std::string_view line);

// A catalogue number field of five characters: five digits, or Alpha-5 (a
// letter A-Z without I and O for the ten-thousands, then four digits: A0000 is
// 100000, Z9999 is 339999). Leading blanks are allowed. False when it is neither.
bool parse_catalog_number(std::string_view field, int32_t& out);

struct TleProblem {
    int line = 0;        // 1 or 2: which of the two lines
    std::string reason;  // "checksum is 3, column 69 holds 5", ...
};

struct TleResult {
    bool ok = false;                 // the set could be read
    std::vector<TleProblem> warnings;  // read, but something is off (checksums)
    TleProblem error;                // why it could not be read (when !ok)
};

// Reads lines 1 and 2 of a set into `out` (the NORAD fields, and the classic
// fields from the same values; the name is left as it is). Trailing blanks
// and a CR are ignored; a line may lack its checksum column (no check then).
TleResult parse_tle_lines(std::string_view line1, std::string_view line2, ElementSet& out);

// Fills the classic program's fields of a set from its NORAD fields (the
// two-digit year of epoch_year, the epoch day, the angles, eccentricity, mean
// motion, rev_at_epoch as the epoch orbit) and marks the NORAD fields read.
// Every reader of full element sets ends with this.
void set_classic_from_full(ElementSet& e);

}  // namespace zorp
