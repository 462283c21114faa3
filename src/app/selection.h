// The command line's whole-number reader; the satellite selection itself is
// formats/selection.h, shared with the screens.
#pragma once
#include <string>

#include "formats/selection.h"

namespace zorp {

// The whole text as a decimal integer (no blanks; a "-" sign, no "+").
bool whole_of(const std::string& text, long long& out);

}  // namespace zorp
