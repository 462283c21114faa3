// The graphics screen in braille characters: at the 80 x 25 grid a dot for a
// block of 4 x 2 pixels (any of them foreground), at the 160 x 50 grid (a
// window twice as wide and high) a dot for 2 x 1 pixels, so that every pixel
// row shows.
#pragma once
#include <cstdint>
#include <vector>

#include "pc/pc.h"

namespace zorp {

inline constexpr int kFineRows = 2 * kRows, kFineCols = 2 * kCols;

// The dots of cell (r, c) of the 80 x 25 grid (8 x 8 pixels), as the low byte
// of the braille character U+2800 + dots.
uint8_t braille_dots(const Pc& pc, int r, int c);
// The dots of cell (r, c) of the 160 x 50 grid (4 x 4 pixels).
uint8_t braille_dots_fine(const Pc& pc, int r, int c);

// The colour number (1..7) of a colour mark that holds a foreground pixel of
// the w x h pixels at (x, y) (the last such mark set); 0 when none does.
int mark_colour_at(const Pc& pc, int x, int y, int w, int h);

// An RGB picture (3 bytes a pixel, rows from the top) in braille: a cell
// for each 2 x 4 pixels, a dot for each pixel of ink (dark, or of a strong
// colour), the cell's colour (0 none, 1..7 the terminal's basic colours) that
// of most of its coloured dots.
struct BrailleCell {
    uint8_t dots = 0;
    uint8_t colour = 0;
};
// Ink on a light picture is dark; on a dark one (dark_background) bright.
bool is_ink(const uint8_t* rgb_pixel, bool dark_background);
// The basic colour (1..7, 0 for grey) nearest a pixel of ink.
int basic_colour_of(const uint8_t* rgb_pixel);
// cols = ceil(width / 2), rows = ceil(height / 4) cells, row after row.
std::vector<BrailleCell> braille_of_rgb(const uint8_t* rgb, int width, int height, bool dark_background);

}  // namespace zorp
