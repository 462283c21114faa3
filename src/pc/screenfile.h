#pragma once
#include <string>

#include "pc/pc.h"

namespace zorp {
// The screen as 25 lines of exactly 80 bytes, each ended by LF; a character
// outside codes 32 to 126 is written as "?".
std::string screen_text(const Pc& pc);
// The graphics pixels as a PBM image ("P4\n640 200\n", bit 1 = foreground).
std::string screen_pbm(const Pc& pc);
// Writes FILE (and FILE.pbm in graphics mode; in text mode a stale FILE.pbm
// is removed). Returns "" or the reason of a failure.
std::string write_screen_file(const Pc& pc, const std::string& path);
}  // namespace zorp
