// The element file of the interactive program, read as the classic program
// reads it: groups of a name line and the two element lines, the classic
// fields taken by fixed columns, at most the catalogue's capacity.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "core/elements.h"

namespace zorp {

// Satellites the interactive program holds.
inline constexpr int kCatalogueCapacity = 17;

struct ClassicElementFile {
    std::vector<ElementSet> sets;  // in file order, at most the capacity
    std::string warnings;          // lines, each ended by '\n'
};

// Reads the whole content of an element file. Each set keeps its name line
// exactly as read (sat_name), the classic fields and, where the element lines
// are readable as such, the full NORAD fields. A set without a mean motion is
// skipped with a warning. Throws FatalError("Input past end of file: <name>")
// for a truncated group.
ClassicElementFile read_elements_text(std::string_view content, std::string_view display_name,
                                      int capacity = kCatalogueCapacity);

// Reads a numeric field: leading blanks/tabs/LF skipped, optional sign, digits,
// optional point and digits; stops at the first character that cannot continue.
double read_field_number(std::string_view field);

}  // namespace zorp
