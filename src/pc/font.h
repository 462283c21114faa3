// The 8 x 8 character font of the graphics mode.
#pragma once
#include <cstdint>

namespace zorp {
struct Pc;
// The glyph of a character: 8 rows, most significant bit leftmost.
const uint8_t* glyph_rows(unsigned char ch);
// Replaces the pixels of cell (row, col) (1-based) with the glyph of ch.
void draw_glyph(Pc& pc, int row, int col, char ch);
}  // namespace zorp
