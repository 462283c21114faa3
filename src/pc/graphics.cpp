#include "pc/graphics.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "formats/map_image.h"
#include "pc/pc.h"

namespace zorp {

namespace {

int round_half_up(double v) { return int(std::floor(v + 0.5)); }

// The four mirror images of a point of the first quadrant.
void plot_four(Pc& pc, int cx, int cy, int dx, int dy) {
    set_pixel(pc, cx + dx, cy + dy, true);
    set_pixel(pc, cx - dx, cy + dy, true);
    set_pixel(pc, cx + dx, cy - dy, true);
    set_pixel(pc, cx - dx, cy - dy, true);
}

}  // namespace

// An ellipse with radii r (horizontal) and r x 107 / 256 (vertical): the mode's
// pixels are taller than wide, so this looks round. One quadrant is walked
// twice, once along x (the nearest y for every column) and once along y (the
// nearest x for every row), so that neither the flat nor the steep part of the
// outline has gaps; the other three quadrants are its mirror images.
// For r = 2 the vertical radius is 0.84 and the ring is 5 x 3 pixels:
//   .###.
//   #...#
//   .###.
void draw_circle(Pc& pc, int cx, int cy, int r) {
    if (r < 0) return;
    if (r == 0) {
        set_pixel(pc, cx, cy, true);
        return;
    }
    const double rx = r;
    const double ry = r * 107.0 / 256.0;
    for (int dx = 0; dx <= r; ++dx) {
        const double t = 1.0 - (dx / rx) * (dx / rx);
        const double y = ry * std::sqrt(std::max(0.0, t));
        plot_four(pc, cx, cy, dx, round_half_up(y));
    }
    const int ry_whole = int(std::floor(ry));
    for (int dy = 0; dy <= ry_whole; ++dy) {
        const double t = 1.0 - (dy / ry) * (dy / ry);
        const double x = rx * std::sqrt(std::max(0.0, t));
        plot_four(pc, cx, cy, round_half_up(x), dy);
    }
}

void load_map_image(Pc& pc, std::string_view file_bytes) {
    const std::string_view bytes = map_image_bytes(file_bytes);
    load_screen_memory(pc, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

}  // namespace zorp
