/*
 * Turns pixels into the dots and colours of braille cells, from two sources. For the emulated
 * screen, braille_dots and braille_dots_fine share dots_of and differ only in the block of pixels
 * behind a dot, while mark_colour_at finds the colour separately. For an RGB picture,
 * braille_of_rgb does both at once: is_ink decides whether a pixel sets a dot, and basic_colour_of
 * gives that dot's vote for the cell's colour. Both ways use the same table of dot bits, and
 * nothing is kept between calls.
 */
#include "frontends/braille.h"

#include <algorithm>

namespace zorp {

namespace {

// Braille dot bit for the dot in column dx (0, 1) and row dy (0..3).
constexpr uint8_t kBrailleBit[4][2] = {{0x01, 0x08}, {0x02, 0x10}, {0x04, 0x20}, {0x40, 0x80}};

// Dots of the 8 dots' blocks, each dot_w x dot_h pixels, from pixel (x0, y0).
uint8_t dots_of(const Pc& pc, int x0, int y0, int dot_w, int dot_h) {
    uint8_t dots = 0;
    for (int dy = 0; dy < 4; ++dy)
        for (int dx = 0; dx < 2; ++dx) {
            bool any = false;
            // Both loops stop at the first foreground pixel, since one is enough to set the dot.
            for (int y = y0 + dy * dot_h; y < y0 + (dy + 1) * dot_h && !any; ++y)
                for (int x = x0 + dx * dot_w; x < x0 + (dx + 1) * dot_w && !any; ++x) any = get_pixel(pc, x, y);
            if (any) dots |= kBrailleBit[dy][dx];
        }
    return dots;
}

}  // namespace

// Two dots of 4 pixels across and four of 2 down fill the 8 x 8 cell; cell (1, 2) starts at pixel
// (16, 8).
uint8_t braille_dots(const Pc& pc, int r, int c) { return dots_of(pc, c * 8, r * 8, 4, 2); }

uint8_t braille_dots_fine(const Pc& pc, int r, int c) { return dots_of(pc, c * 4, r * 4, 2, 1); }

int mark_colour_at(const Pc& pc, int x, int y, int w, int h) {
    // The last mark set wins where marks overlap, as in the image.
    for (auto it = pc.gfx.colour_marks.rbegin(); it != pc.gfx.colour_marks.rend(); ++it) {
        const ColourMark& m = *it;
        // The mark is cut to the rectangle asked for. Without overlap the loops do not run, and a
        // mark over background pixels only is passed by in favour of an earlier one.
        const int x0 = std::max(x, m.x), x1 = std::min(x + w, m.x + m.width);
        const int y0 = std::max(y, m.y), y1 = std::min(y + h, m.y + m.height);
        for (int py = y0; py < y1; ++py)
            for (int px = x0; px < x1; ++px)
                if (get_pixel(pc, px, py)) return int(m.colour);
    }
    return 0;
}

}  // namespace zorp

namespace zorp {

bool is_ink(const uint8_t* p, bool dark_background) {
    const int hi = std::max({p[0], p[1], p[2]}), lo = std::min({p[0], p[1], p[2]});
    const int luma = (299 * p[0] + 587 * p[1] + 114 * p[2]) / 1000;
    // The spread between channels lets a bright colour count on a light picture: pure yellow has
    // luma 225, well above 140, but a spread of 255.
    return (dark_background ? luma > 100 : luma < 140) || hi - lo > 110;
}

int basic_colour_of(const uint8_t* p) {
    const int hi = std::max({p[0], p[1], p[2]}), lo = std::min({p[0], p[1], p[2]});
    if (hi - lo <= 110) return 0;
    // The spread is above 110 here, so the highest channel exceeds the middle and the lowest does
    // not. (255, 85, 85) has its middle at 170 and gives 1, red.
    const int mid = (hi + lo) / 2;
    // Bit 0 red, bit 1 green, bit 2 blue: the channels above the middle.
    return (p[0] > mid ? 1 : 0) | (p[1] > mid ? 2 : 0) | (p[2] > mid ? 4 : 0);
}

std::vector<BrailleCell> braille_of_rgb(const uint8_t* rgb, int width, int height, bool dark_background) {
    const int cols = (width + 1) / 2, rows = (height + 3) / 4;
    std::vector<BrailleCell> out(size_t(cols) * size_t(rows));
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            BrailleCell& cell = out[size_t(r) * size_t(cols) + size_t(c)];
            int votes[8] = {};
            for (int dy = 0; dy < 4; ++dy)
                for (int dx = 0; dx < 2; ++dx) {
                    const int x = c * 2 + dx, y = r * 4 + dy;
                    // Cells at the right and bottom edges may reach past the picture, as the
                    // counts are rounded up; those dots stay clear.
                    if (x >= width || y >= height) continue;
                    const uint8_t* p = rgb + (size_t(y) * size_t(width) + size_t(x)) * 3;
                    if (!is_ink(p, dark_background)) continue;
                    cell.dots |= kBrailleBit[dy][dx];
                    ++votes[basic_colour_of(p)];
                }
            int best = 0;
            // One coloured dot outweighs any number of grey ones. Among colours the most votes
            // win, and a tie keeps the lower number: 6 grey, 1 red and 1 green give red.
            for (int k = 1; k < 8; ++k)
                if (votes[k] > votes[best] || (best == 0 && votes[k] > 0)) best = k;
            cell.colour = uint8_t(best);
        }
    return out;
}

}  // namespace zorp
