/*
 * Supplies a placeholder glyph and draws it straight into graphics memory.
 */
#include "platform/font.h"

#include "platform/pc.h"

namespace zorp {

// Placeholder font: a filled box for every visible character.
const uint8_t* glyph_rows(unsigned char ch) {
    static const uint8_t blank[8] = {};
    static const uint8_t box[8] = {0, 0x7E, 0x42, 0x42, 0x42, 0x42, 0x7E, 0};
    return (ch > 32 && ch < 127) ? box : blank;
}

void draw_glyph(Pc& pc, int row, int col, char ch) {
    const uint8_t* g = glyph_rows(static_cast<unsigned char>(ch));
    // Rows and columns count from 1, so column 3 starts at pixel 16; as a multiple of 8, each
    // glyph row fills exactly one byte.
    const int x0 = 8 * (col - 1), y0 = 8 * (row - 1);
    for (int y = 0; y < 8; ++y) pc.gfx.memory[pixel_offset(x0, y0 + y)] = g[y];
}

}  // namespace zorp
