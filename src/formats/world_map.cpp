/*
 * Draws a world map into an RGB buffer and reports where each satellite's name went. The
 * background (sea, coast, day and night) is computed pixel by pixel, copied into a cairo surface,
 * drawn over with lines, names and marks, and copied back out. One projection function places
 * everything that is drawn over the background, so lines, marks and labels agree. Label placement
 * is a separate step working on plain rectangles, whose order of input decides who gets the better
 * place.
 */
#include "formats/world_map.h"

#include "formats/cairo_loader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace zorp {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = kPi / 180.0;
const char* const kFont = "DejaVu Sans";

// Owns the surface and its context and releases the context first. Either may be null, which lets
// the renderer destroy the context early and clear the pointer.
struct Canvas {
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    ~Canvas() {
        if (cr) cairo_destroy(cr);
        if (surface) cairo_surface_destroy(surface);
    }
};

void set_rgb(cairo_t* cr, Rgb c) { cairo_set_source_rgb(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0); }

// The comparisons are strict, so boxes that only share an edge do not overlap.
bool overlaps(const LabelBox& a, const LabelBox& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// A line through places, broken where it crosses the map's side edges.
void polyline(cairo_t* cr, const std::vector<MapPoint>& pts, int w, int h, bool closed) {
    cairo_new_path(cr);
    double px = 0, py = 0;
    // The extra pass at i == pts.size() wraps round to the first point and draws the closing
    // segment. A closed line therefore needs at least one point.
    for (size_t i = 0; i <= pts.size(); ++i) {
        if (i == pts.size() && !closed) break;
        double x, y;
        map_xy(pts[i % pts.size()], w, h, x, y);
        // A step of more than half the width is taken as a crossing of the side edge and starts a
        // new piece. On a map 800 wide, going from x 790 to x 10 is a jump of 780, over 400, so no
        // line is drawn across the picture.
        if (i == 0 || std::abs(x - px) > w / 2.0)
            cairo_move_to(cr, x, y);
        else
            cairo_line_to(cr, x, y);
        px = x;
        py = y;
    }
    (void)py;
    cairo_stroke(cr);
}

// Snapped to whole pixels and built from rectangles an odd number of pixels wide, so the mark is
// centred on the pixel holding the place: half 2 gives 5 pixels. The caller turns antialiasing off
// to keep the edges hard.
void mark(cairo_t* cr, double x, double y, int half, Rgb c, bool cross) {
    set_rgb(cr, c);
    const double cx = std::floor(x), cy = std::floor(y);
    if (cross) {
        cairo_rectangle(cr, cx - half, cy, 2 * half + 1, 1);
        cairo_rectangle(cr, cx, cy - half, 1, 2 * half + 1);
    } else {
        cairo_rectangle(cr, cx - half, cy - half, 2 * half + 1, 2 * half + 1);
    }
    cairo_fill(cr);
}

}  // namespace

void map_xy(const MapPoint& p, int width, int height, double& x, double& y) {
    // Any longitude is wrapped into one turn: 190 gives 370, then 10, the same column as -170.
    // fmod keeps the sign of its input, hence the correction below; +180 lands on the left edge.
    double lon = std::fmod(p.lon + 180.0, 360.0);
    if (lon < 0) lon += 360.0;
    x = lon / 360.0 * width;
    y = (90.0 - std::clamp(p.lat, -90.0, 90.0)) / 180.0 * height;
    // Keeps the result below the far edge, so that its floor is a valid pixel index: latitude -90
    // would otherwise give y equal to height.
    x = std::min(x, width - 1e-6);
    y = std::min(y, height - 1e-6);
}

// Greedy placement: each mark takes its first free candidate and is never moved again, so earlier
// marks have priority. `sizes` must be as long as `marks`, and result i belongs to mark i. Marks
// themselves block nothing unless they are passed as obstacles.
std::vector<LabelBox> place_labels(const std::vector<std::pair<double, double>>& marks,
                                   const std::vector<std::pair<double, double>>& sizes, int map_width,
                                   int map_height, double gap, const std::vector<LabelBox>& obstacles) {
    std::vector<LabelBox> out(marks.size());
    std::vector<size_t> done;
    const auto blocked = [&](const LabelBox& b) {
        return std::any_of(obstacles.begin(), obstacles.end(), [&](const LabelBox& o) { return overlaps(o, b); });
    };
    for (size_t i = 0; i < marks.size(); ++i) {
        const auto [mx, my] = marks[i];
        const auto [w, h] = sizes[i];
        // In order of preference: right, left, above, below, then upper right and lower left.
        const LabelBox tries[] = {
            {mx + gap, my - h / 2, w, h, true},     {mx - gap - w, my - h / 2, w, h, true},
            {mx - w / 2, my - gap - h, w, h, true}, {mx - w / 2, my + gap, w, h, true},
            {mx + gap, my - gap - h, w, h, true},   {mx - gap - w, my + gap, w, h, true},
        };
        bool found = false;
        LabelBox fallback;
        for (const LabelBox& b : tries) {
            if (b.x < 0 || b.y < 0 || b.x + b.width > map_width || b.y + b.height > map_height) continue;
            // Remembers the first candidate inside the map even if it is covered, for use when
            // none is free.
            if (!fallback.placed) fallback = b;
            const bool free = !blocked(b) &&
                              std::none_of(done.begin(), done.end(), [&](size_t k) { return overlaps(out[k], b); });
            if (free) {
                out[i] = b;
                found = true;
                break;
            }
        }
        if (!found && fallback.placed) {
            // No free place: the first one inside the map, shifted into it.
            out[i] = fallback;
        } else if (!found) {
            // Near a corner: the box pushed inside the map beside the mark.
            LabelBox b{std::clamp(mx + gap, 0.0, std::max(0.0, map_width - w)),
                       std::clamp(my - h / 2, 0.0, std::max(0.0, map_height - h)), w, h,
                       w <= map_width && h <= map_height};
            out[i] = b;
        }
        // A box that could not be placed is not drawn, so it must not block later ones.
        if (out[i].placed) done.push_back(i);
    }
    return out;
}

std::vector<uint8_t> render_world_map(const WorldMapScene& s, int width, int height, std::vector<LabelBox>& labels,
                                      double text_w, double text_h) {
    labels.clear();
    // Starts out black, which is the sea's colour when night shading is off; in that mode only
    // coast pixels are written.
    std::vector<uint8_t> rgb(size_t(width) * size_t(height) * 3, 0);
    if (width <= 0 || height <= 0) return rgb;
    // The sea, the land's coasts and the night, pixel by pixel.
    const bool dark_only = !s.shade_night;
    const double slat = s.sun.lat * kDeg, slon = s.sun.lon * kDeg;
    // The unit vector towards the sun. Its dot product with a pixel's own unit vector is positive
    // where the sun is above the horizon: with the sun at 0, 0 it is 1 at longitude 0 on the
    // equator and -1 at longitude 180.
    const double sx = std::cos(slat) * std::cos(slon), sy = std::cos(slat) * std::sin(slon), sz = std::sin(slat);
    // The longitude part of that product depends on the column alone, so its sines and cosines are
    // worked out once per column. The 0.5 samples pixel centres.
    std::vector<double> cx(static_cast<size_t>(width)), cy(static_cast<size_t>(width));
    for (int x = 0; x < width; ++x) {
        const double lon = ((x + 0.5) / width * 360.0 - 180.0) * kDeg;
        cx[size_t(x)] = std::cos(lon) * sx;
        cy[size_t(x)] = std::sin(lon) * sy;
    }
    // Coast flags made for another picture size are ignored, since they are indexed with this
    // picture's width.
    const bool have_coast = s.coast.size() == size_t(width) * size_t(height);
    for (int y = 0; y < height; ++y) {
        const double lat = (90.0 - (y + 0.5) / height * 180.0) * kDeg;
        const double cl = std::cos(lat), sl = std::sin(lat) * sz;
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
            const bool coast = have_coast && s.coast[size_t(y) * size_t(width) + size_t(x)];
            if (dark_only) {
                if (coast) p[0] = p[1] = p[2] = 170;
                continue;
            }
            const bool day = cl * (cx[size_t(x)] + cy[size_t(x)]) + sl > 0;
            if (coast) {
                p[0] = p[1] = p[2] = day ? 230 : 120;
            } else if (day) {
                p[0] = 20, p[1] = 60, p[2] = 130;
            } else {
                p[0] = 5, p[1] = 15, p[2] = 50;
            }
        }
    }
    Canvas c;
    c.surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    {
        unsigned char* data = cairo_image_surface_get_data(c.surface);
        const int stride = cairo_image_surface_get_stride(c.surface);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const uint8_t* p = &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
                // An RGB24 pixel is a 32-bit word in native byte order with red in bits 16 to 23,
                // so whole words are copied, not single bytes. Rows are stepped by the stride,
                // which may be longer than the pixels need.
                const uint32_t v = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
                std::memcpy(data + size_t(y) * size_t(stride) + size_t(x) * 4, &v, 4);
            }
        // Tells cairo that the pixels were changed behind its back, before it draws on them.
        cairo_surface_mark_dirty(c.surface);
    }
    c.cr = cairo_create(c.surface);
    cairo_t* cr = c.cr;
    const double line = std::max(1.0, width / 800.0);
    // The selected one's footprint and its track ahead.
    cairo_set_line_width(cr, line);
    if (s.footprint.size() > 2) {
        set_rgb(cr, kFootprintColour);
        polyline(cr, s.footprint, width, height, true);
    }
    if (s.track.size() > 1) {
        set_rgb(cr, kTrackColour);
        polyline(cr, s.track, width, height, false);
    }
    // The marks, sharp-edged so that their colours stay pure.
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    // The arm length of a mark grows with the map, from 1 pixel up to 4: a width of 1000 gives 2.
    const int half = std::clamp(width / 500, 1, 4);
    std::vector<std::pair<double, double>> at(s.satellites.size());
    for (size_t i = 0; i < s.satellites.size(); ++i) {
        map_xy(s.satellites[i].at, width, height, at[i].first, at[i].second);
        // The selected satellite is left out here and drawn last, so nothing covers its mark.
        if (int(i) != s.selected) mark(cr, at[i].first, at[i].second, half, kSatelliteMarkColour, true);
    }
    // The names: the selected one first, so that it has its choice of place.
    std::vector<size_t> order;
    if (s.selected >= 0 && size_t(s.selected) < s.satellites.size()) order.push_back(size_t(s.selected));
    for (size_t i = 0; i < s.satellites.size(); ++i)
        if (int(i) != s.selected) order.push_back(i);
    // A height of 400 gives size 10; the limits keep names readable on small maps and modest on
    // large ones.
    const double font = std::clamp(height / 40.0, 9.0, 14.0);
    cairo_select_font_face(cr, kFont, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, font);
    cairo_font_extents_t fe;
    cairo_font_extents(cr, &fe);
    std::vector<std::pair<double, double>> marks, sizes;
    // From here marks, sizes and boxes follow `order`, not the scene: entry k belongs to satellite
    // order[k].
    for (size_t i : order) {
        marks.push_back(at[i]);
        const std::string& name = s.satellites[i].name;
        if (s.draw_names) {
            cairo_text_extents_t te;
            cairo_text_extents(cr, name.c_str(), &te);
            sizes.push_back({te.x_advance, fe.ascent + fe.descent});
        } else {
            sizes.push_back({text_w * double(name.size()), text_h});
        }
    }
    // The names keep off the station and the selected one's mark.
    std::vector<LabelBox> keep_off;
    if (s.has_station) {
        double x, y;
        map_xy(s.station, width, height, x, y);
        // With half 2 the box is 9 pixels wide, starting 4 left of the mark's pixel. That leaves
        // one pixel around the station's 7-pixel square and exactly holds the selected one's
        // 9-pixel cross.
        keep_off.push_back({std::floor(x) - half - 2, std::floor(y) - half - 2, 2.0 * half + 5, 2.0 * half + 5, true});
    }
    if (s.selected >= 0 && size_t(s.selected) < s.satellites.size()) {
        const auto [x, y] = at[size_t(s.selected)];
        keep_off.push_back({std::floor(x) - half - 2, std::floor(y) - half - 2, 2.0 * half + 5, 2.0 * half + 5, true});
    }
    const std::vector<LabelBox> boxes = place_labels(marks, sizes, width, height, half + 4.0, keep_off);
    labels.assign(s.satellites.size(), LabelBox{});
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
    for (size_t k = 0; k < order.size(); ++k) {
        // Back to scene order, so labels[i] belongs to satellites[i]. Unplaced boxes are handed
        // over too, and the caller has to look at `placed`.
        labels[order[k]] = boxes[k];
        if (!s.draw_names || !boxes[k].placed) continue;
        if (int(order[k]) == s.selected)
            cairo_set_source_rgb(cr, 0.6, 1.0, 0.6);
        else
            cairo_set_source_rgb(cr, 0.93, 0.93, 0.85);
        // Cairo places text by its baseline, so the ascent is added to the top of the box.
        cairo_move_to(cr, boxes[k].x, boxes[k].y + fe.ascent);
        cairo_show_text(cr, s.satellites[order[k]].name.c_str());
    }
    // Antialiasing was on for the names and goes off again, so that the last two marks keep their
    // pure colours.
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    if (s.has_station) {
        double x, y;
        map_xy(s.station, width, height, x, y);
        mark(cr, x, y, half + 1, kStationMarkColour, false);
    }
    if (s.selected >= 0 && size_t(s.selected) < s.satellites.size())
        mark(cr, at[size_t(s.selected)].first, at[size_t(s.selected)].second, half + 2, kSelectedMarkColour, true);
    cairo_destroy(c.cr);
    // Cleared so that Canvas does not destroy the context a second time.
    c.cr = nullptr;
    // Pending drawing must reach the pixel memory before it is read directly.
    cairo_surface_flush(c.surface);
    const unsigned char* data = cairo_image_surface_get_data(c.surface);
    const int stride = cairo_image_surface_get_stride(c.surface);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint32_t v;
            std::memcpy(&v, data + size_t(y) * size_t(stride) + size_t(x) * 4, 4);
            uint8_t* p = &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
            // Undoes the packing above; the top byte is unused in this format and is dropped.
            p[0] = uint8_t(v >> 16);
            p[1] = uint8_t(v >> 8);
            p[2] = uint8_t(v);
        }
    return rgb;
}

}  // namespace zorp
