// Choosing satellites by what a user types: a catalogue number, or a name
// (case-insensitive) whole or a unique beginning of it.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "core/elements.h"

namespace zorp {

// The sets the selections name, in file order (all of them for none): each
// selection is a catalogue number, or a name whole, or the beginning of one
// name; an exact name wins over beginnings, and a name that several sets
// share selects them all. False with a message ("\"FOX\" is the beginning
// of 2 names: ...", "\"X\": no such satellite ...") for a beginning of
// several names or a selection that names nothing.
// The whole text as a decimal integer (no blanks; a "-" sign, no "+").
bool whole_of(const std::string& text, long long& out);

bool select_satellites(const std::vector<ElementSet>& sets, const std::vector<std::string>& sels,
                       std::vector<size_t>& out, std::string& error);

}  // namespace zorp
