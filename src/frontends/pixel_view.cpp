/*
 * Scales the emulated graphics screen to an image of palette indices that fits the terminal's
 * character cells. rows_showing_pixels tells how many text rows the image must cover, and
 * image_layout turns that and the cell size into a placement with the right proportions.
 * render_image reads the screen memory and colour marks through source_indices and scales them by
 * the ranges from spans. changed_cells compares two such images made with the same layout and
 * returns the cell rectangles to draw again.
 */
#include "frontends/pixel_view.h"

#include <algorithm>

namespace zorp {

// The order matters: source_indices writes 0 for background, 1 for foreground and 1 + the colour
// number for a marked pixel, and render_image lets the higher index win. encode_png keeps four
// bits of an index, so the table must not grow beyond 16 entries.
const std::array<std::array<uint8_t, 3>, kPaletteSize> kPalette = {{
    {0, 0, 0},        // background
    {255, 255, 255},  // foreground
    {255, 85, 85},    // red
    {85, 255, 85},    // green
    {255, 255, 85},   // yellow
    {85, 85, 255},    // blue
    {255, 85, 255},   // magenta
    {85, 255, 255},   // cyan
    {255, 255, 255},  // white
}};

namespace {

bool cell_has_pixels(const Pc& pc, int r, int c) {
    // A cell that shows a character does not count, even with pixels set in memory.
    if (pc.gfx.shows_char[size_t(r)][size_t(c)]) return false;
    // A cell is 8 pixels wide at one bit each, so a single byte holds its part of a pixel row.
    for (int y = r * 8; y < r * 8 + 8; ++y)
        if (pc.gfx.memory[size_t(pixel_offset(c * 8, y))] != 0) return true;
    return false;
}

// The emulated pixels of the top `rows` text rows as palette indices.
std::vector<uint8_t> source_indices(const Pc& pc, int rows) {
    const int h = rows * 8;
    std::vector<uint8_t> src(size_t(kWidthPx) * size_t(h));
    for (int y = 0; y < h; ++y) {
        const uint8_t* bytes = &pc.gfx.memory[size_t(pixel_offset(0, y))];
        uint8_t* out = &src[size_t(y) * kWidthPx];
        // The highest bit is the leftmost pixel: x = 10 is bit 5 of byte 1.
        for (int x = 0; x < kWidthPx; ++x) out[x] = (bytes[x >> 3] >> (7 - (x & 7))) & 1;
    }
    // Marks are applied in the order they were set, so the last one wins where they overlap. They
    // recolour foreground pixels only, and the parts outside the image are cut off.
    for (const ColourMark& m : pc.gfx.colour_marks) {
        const int x0 = std::max(m.x, 0), x1 = std::min(m.x + m.width, kWidthPx);
        const int y0 = std::max(m.y, 0), y1 = std::min(m.y + m.height, h);
        const auto index = uint8_t(1 + int(m.colour));
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (src[size_t(y) * kWidthPx + size_t(x)] != 0) src[size_t(y) * kWidthPx + size_t(x)] = index;
    }
    return src;
}

// For each of `dst` image pixels along one axis, the range [first, last) of
// the `src` emulated pixels it shows.
struct Span {
    int first, last;
};
std::vector<Span> spans(int dst, int src) {
    std::vector<Span> out(static_cast<size_t>(dst));
    for (int d = 0; d < dst; ++d) {
        if (dst >= src) {
            // The emulated pixel under the image pixel's centre.
            const int s = int((int64_t(2 * d + 1) * src) / (2 * int64_t(dst)));
            out[size_t(d)] = {s, s + 1};
        } else {
            // The start is rounded down and the end up, so no emulated pixel is missed and
            // neighbours may share one: 5 pixels shown in 3 give [0, 2), [1, 4) and [3, 5).
            const int first = int(int64_t(d) * src / dst);
            const int last = int((int64_t(d + 1) * src + dst - 1) / dst);
            out[size_t(d)] = {first, std::max(last, first + 1)};
        }
    }
    return out;
}

}  // namespace

int rows_showing_pixels(const Pc& pc) {
    if (pc.mode != ScreenMode::Graphics) return 0;
    // Searched from the bottom, so the first hit is the last row in use and r + 1 counts all rows
    // from the top down to it.
    for (int r = kRows - 1; r >= 0; --r)
        for (int c = 0; c < kCols; ++c)
            if (cell_has_pixels(pc, r, c)) return r + 1;
    return 0;
}

ImageLayout image_layout(int rows, CellSize cell) {
    ImageLayout l;
    if (rows <= 0 || rows > kRows || cell.width <= 0 || cell.height <= 0 || cell.width > kMaxCellWidth ||
        cell.height > kMaxCellHeight)
        return l;
    const int area_w = kCols * cell.width, area_h = rows * cell.height;
    // 640 wide shows as wide as 8 * rows * 2.4 = 19.2 * rows tall: height / width = 3 * rows / 100.
    int w, h, x, y;
    // Cross-multiplied to compare the shapes without fractions. With 25 rows of 8 x 16 cells the
    // area is 640 x 400; 48000 exceeds 40000, so the height limits and the picture is 533 wide,
    // starting at x = 53.
    if (int64_t(area_w) * 3 * rows <= int64_t(area_h) * 100) {
        w = area_w;
        h = int(int64_t(area_w) * 3 * rows / 100);
        x = 0;
        y = (area_h - h) / 2;
    } else {
        h = area_h;
        w = int(int64_t(area_h) * 100 / (3 * int64_t(rows)));
        x = (area_w - w) / 2;
        y = 0;
    }
    if (w <= 0 || h <= 0) return l;
    l.rows = rows;
    l.cell = cell;
    // The image is widened to whole cells. A picture from 53 to 586 in cells of 8 takes columns 6
    // to 73, 68 in all, and content_x is the remaining 5 pixels.
    l.first_col = x / cell.width;
    const int end_col = (x + w + cell.width - 1) / cell.width;
    l.cols = end_col - l.first_col;
    l.width = l.cols * cell.width;
    l.height = area_h;
    l.content_x = x - l.first_col * cell.width;
    l.content_y = y;
    l.content_width = w;
    l.content_height = h;
    return l;
}

void render_image(const Pc& pc, const ImageLayout& l, std::vector<uint8_t>& out) {
    // Everything starts as background, which also fills the margins around the content.
    out.assign(size_t(l.width) * size_t(l.height), 0);
    if (l.empty()) return;
    const int src_h = l.rows * 8;
    const std::vector<uint8_t> src = source_indices(pc, l.rows);
    const std::vector<Span> xs = spans(l.content_width, kWidthPx), ys = spans(l.content_height, src_h);
    // When the width is not reduced, each span holds one pixel and a single lookup does.
    const bool single_x = l.content_width >= kWidthPx;
    std::vector<uint8_t> row(kWidthPx);
    for (int dy = 0; dy < l.content_height; ++dy) {
        // The emulated rows this image row shows, combined.
        std::fill(row.begin(), row.end(), 0);
        for (int sy = ys[size_t(dy)].first; sy < ys[size_t(dy)].last; ++sy) {
            const uint8_t* s = &src[size_t(sy) * kWidthPx];
            // Taking the maximum keeps thin lines when rows are merged: foreground beats
            // background, and a mark's colour beats plain foreground.
            for (int x = 0; x < kWidthPx; ++x) row[size_t(x)] = std::max(row[size_t(x)], s[x]);
        }
        uint8_t* d = &out[size_t(l.content_y + dy) * size_t(l.width) + size_t(l.content_x)];
        if (single_x) {
            for (int dx = 0; dx < l.content_width; ++dx) d[dx] = row[size_t(xs[size_t(dx)].first)];
        } else {
            for (int dx = 0; dx < l.content_width; ++dx) {
                uint8_t v = 0;
                for (int sx = xs[size_t(dx)].first; sx < xs[size_t(dx)].last; ++sx) v = std::max(v, row[size_t(sx)]);
                d[dx] = v;
            }
        }
    }
}

std::vector<CellRect> changed_cells(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after,
                                    const ImageLayout& l) {
    std::vector<CellRect> rects;
    // Images of different sizes cannot be compared, so the whole layout is reported; an empty
    // layout has nothing to draw.
    if (l.empty() || before.size() != after.size() || after.size() != size_t(l.width) * size_t(l.height))
        return l.empty() ? rects : std::vector<CellRect>{{0, 0, l.rows, l.cols}};
    const int cw = l.cell.width, ch = l.cell.height;
    auto changed = [&](int r, int c) {
        for (int y = r * ch; y < (r + 1) * ch; ++y) {
            const size_t at = size_t(y) * size_t(l.width) + size_t(c * cw);
            if (!std::equal(&before[at], &before[at] + cw, &after[at])) return true;
        }
        return false;
    };
    int area = 0;
    for (int r = 0; r < l.rows; ++r) {
        int c = 0;
        while (c < l.cols) {
            if (!changed(r, c)) {
                ++c;
                continue;
            }
            // A run of changed cells; a gap of one unchanged cell joins two runs.
            int end = c + 1;
            while (end < l.cols && (changed(r, end) || (end + 1 < l.cols && changed(r, end + 1)))) ++end;
            // Joins the rectangle that ends on the row above and overlaps (or touches) the run.
            CellRect* joined = nullptr;
            for (CellRect& q : rects) {
                if (q.row + q.rows == r && c <= q.col + q.cols && end >= q.col) {
                    joined = &q;
                    break;
                }
            }
            if (joined) {
                // The rectangle grows to cover both, even if that takes in unchanged cells:
                // columns 2 to 4 above a run of 4 to 6 become 2 to 6 on both rows.
                const int first = std::min(joined->col, c), last = std::max(joined->col + joined->cols, end);
                joined->col = first;
                joined->cols = last - first;
                joined->rows += 1;
            } else {
                rects.push_back({r, c, 1, end - c});
            }
            c = end;
        }
    }
    for (const CellRect& q : rects) area += q.rows * q.cols;
    // Past half of the cells, one full rectangle replaces the pieces: of 1700 cells, 850 still go
    // out in parts, 851 do not.
    if (area * 2 > l.rows * l.cols) return {{0, 0, l.rows, l.cols}};
    return rects;
}

}  // namespace zorp
