// A horizon mask file: one azimuth and elevation a line (degrees, the
// azimuth from north through east), separated by spaces, tabs or a comma;
// "#" begins a comment, blank lines are skipped.
//
//     # the roof to the south
//     0    5
//     150  5
//     170  32.5
//     220  32.5
//     240  5
#pragma once
#include <string>
#include <string_view>

#include "core/horizon_mask.h"

namespace zorp {

// The mask of a file's text, or an empty mask and `error` ("NAME:LINE: why",
// or "NAME: why" for the whole file).
HorizonMask read_mask_text(std::string_view text, const std::string& name, std::string& error);

}  // namespace zorp
