// The graphics screen as a picture for a terminal that shows images: the
// part of the screen that shows pixels, scaled to the terminal's cells with
// the CGA pixel kept 2.4 times as tall as wide (640 x 200 filled a 4:3
// screen), in the colours of the colour marks.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "pc/pc.h"

namespace zorp {

struct CellSize {
    int width = 0, height = 0;  // pixels of one character cell
    bool operator==(const CellSize&) const = default;
};

// Cell sizes beyond these are not believed (and would make huge images).
inline constexpr int kMaxCellWidth = 64, kMaxCellHeight = 128;

// Where the image stands: over the top `rows` rows of the 80 x 25 cell area,
// from column first_col (0-based) over `cols` columns. The emulated pixels of
// those rows (640 x 8 * rows) fill the content rectangle inside the image;
// the rest of it (the letterbox) is background.
struct ImageLayout {
    int rows = 0;  // 0: no image
    CellSize cell;
    int first_col = 0, cols = 0;
    int width = 0, height = 0;  // cols * cell.width x rows * cell.height
    int content_x = 0, content_y = 0, content_width = 0, content_height = 0;
    bool empty() const { return rows == 0; }
    bool operator==(const ImageLayout&) const = default;
};

// The text rows the image must cover: up to the last row with a cell that
// shows pixels (not a character, not blank); the rows below it hold only
// characters, which the terminal draws as text. 0 for a screen without pixels.
int rows_showing_pixels(const Pc& pc);

// The layout of an image over `rows` rows; empty for rows == 0 or a cell size
// that is unknown or not believable. The content keeps the pixel aspect:
// 640 pixels wide are as wide as 8 * rows pixels * 2.4 are tall, centred in
// the rows' cell area (letterboxed at the sides or at the top and bottom).
ImageLayout image_layout(int rows, CellSize cell);

// Palette: 0 background (black), 1 foreground (white), 1 + colour number for
// a foreground pixel inside a colour mark (bright versions of the terminal's
// basic colours).
inline constexpr int kPaletteSize = 9;
extern const std::array<std::array<uint8_t, 3>, kPaletteSize> kPalette;

// The image as palette indices, width x height, row after row. Each image
// pixel shows the emulated pixel nearest to its centre; when the content is
// smaller than the emulated pixels, a pixel shows any foreground among those
// it covers, so that thin lines stay.
void render_image(const Pc& pc, const ImageLayout& layout, std::vector<uint8_t>& out);

// A rectangle of cells of the image (0-based, relative to the image).
struct CellRect {
    int row = 0, col = 0, rows = 0, cols = 0;
    bool operator==(const CellRect&) const = default;
};

// The cells whose pixels differ between two renderings of one layout, as a
// few rectangles (near ones joined); the whole image when most of it changed.
std::vector<CellRect> changed_cells(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after,
                                    const ImageLayout& layout);

}  // namespace zorp
