/*
 * Turns passes into pictures on a cairo context. write_plot_file fixes a layout, paints the
 * background, draws the sky plots in their cells and the timeline last, then completes and checks
 * the file; sky_plot_pixels runs the same sky drawing on a memory image and unpacks it to RGB
 * bytes. Mask, track, rings and arrow all go through SkyPlotPlace::point, so they share one
 * projection. Colour, line width, font and fill rule stay on the context between calls, so the
 * order of the drawing steps matters.
 */
#include "formats/plots.h"

#include "formats/cairo_loader.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace zorp {

namespace {

constexpr double kPi = 3.14159265358979323846;
// Factor from degrees to radians, which std::sin and std::cos take.
constexpr double kDeg = kPi / 180.0;

// The sky plot's cell: a title above the plot, the labels around it.
constexpr int kCellWidth = 380, kCellHeight = 420;
// In a cell 380 wide this leaves 40 pixels on each side of the disc, just over the 38 that
// draw_sky_plot allows the AOS and LOS labels.
constexpr double kPlotRadius = 150;
constexpr int kColumns = 4;
// plot_layout reserves the height from these and draw_timeline places its parts with them, so both
// have to keep using the same values. Ten rows take 56 + 10 * 22 + 30 = 306 pixels.
constexpr int kTimelineRowHeight = 22, kTimelineHead = 56, kTimelineFoot = 30, kTimelineLabels = 190;
constexpr int kTimelineWidth = 1200;
// The casing is stroked first and the track over it, which leaves a dark edge of one pixel on both
// sides.
constexpr double kTrackWidth = 3, kTrackCasing = 5;
const char* const kFont = "DejaVu Sans";

// These deleters let unique_ptr give up cairo's references on every way out, exceptions included.
struct SurfaceDeleter {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextDeleter {
    void operator()(cairo_t* c) const { cairo_destroy(c); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;
using Context = std::unique_ptr<cairo_t, ContextDeleter>;

// Cairo takes channels from 0 to 1, so 255 becomes 1.0.
void set_rgb(cairo_t* cr, Rgb c) { cairo_set_source_rgb(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0); }

// align_x is the share of the text's advance that lies left of x: 0 starts at x, 0.5 centres, 1
// ends there. A text 40 wide at x = 100 with 0.5 starts at 80. align_y 0 puts the baseline on y,
// and 1 moves it down by the text's height, so the text hangs below y. The font and size stay
// selected afterwards.
void text_at(cairo_t* cr, double x, double y, const std::string& s, double size, double align_x = 0,
             double align_y = 0) {
    cairo_select_font_face(cr, kFont, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    cairo_text_extents_t ext;
    cairo_text_extents(cr, s.c_str(), &ext);
    cairo_move_to(cr, x - ext.x_advance * align_x, y + ext.height * align_y);
    cairo_show_text(cr, s.c_str());
}

// Paints from back to front: disc, mask, grid, title, track, arrow, rings, labels and legend. A
// pass without track points ends after the title, so its aos, max and los are not read.
void draw_sky_plot(cairo_t* cr, const SkyPlotPlace& place, const SkyPlotPass& p, const TimeLabel& label) {
    const double cx = place.centre_x, cy = place.centre_y, r0 = place.radius;
    // The sky's disc.
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_arc(cr, cx, cy, r0, 0, 2 * kPi);
    cairo_fill(cr);
    // The mask: the ring between the horizon and the mask's line (with the
    // minimum elevation as a floor).
    if (!p.mask.empty() || p.min_elevation_deg > 0) {
        set_rgb(cr, kMaskColour);
        cairo_new_path(cr);
        for (int a = 0; a <= 360; ++a) {
            // One corner a degree, at the higher of mask and minimum elevation. With a mask of 12
            // and a minimum of 10 degrees the corner lies at 150 * (90 - 12) / 90 = 130 pixels
            // from the centre. The clamp keeps it between the zenith and the horizon.
            const double el = std::max(p.mask.elevation_at(a), p.min_elevation_deg);
            const auto [x, y] = place.point(a, std::clamp(el, 0.0, 90.0));
            if (a == 0)
                cairo_move_to(cr, x, y);
            else
                cairo_line_to(cr, x, y);
        }
        cairo_close_path(cr);
        // Without a new sub-path the arc would be joined by a line to the start of the contour
        // just closed.
        cairo_new_sub_path(cr);
        cairo_arc_negative(cr, cx, cy, r0, 2 * kPi, 0);
        cairo_close_path(cr);
        // With even-odd filling the area inside both outlines counts twice and stays empty, so
        // only the ring between them takes the colour.
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
        cairo_fill(cr);
        // The rule would otherwise stay on the context for the later fills.
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    }
    // Rings at 0, 30 and 60 degrees, the cross of the cardinal directions.
    cairo_set_source_rgb(cr, 0.55, 0.55, 0.55);
    for (double el : {0.0, 30.0, 60.0}) {
        cairo_set_line_width(cr, el == 0 ? 1.5 : 0.8);
        cairo_new_path(cr);
        // The radius falls linearly with elevation, as in SkyPlotPlace::point: for r0 = 150 the
        // rings lie at 150, 100 and 50 pixels.
        cairo_arc(cr, cx, cy, r0 * (90 - el) / 90, 0, 2 * kPi);
        cairo_stroke(cr);
    }
    cairo_set_line_width(cr, 0.6);
    cairo_move_to(cr, cx - r0, cy);
    cairo_line_to(cr, cx + r0, cy);
    cairo_move_to(cr, cx, cy - r0);
    cairo_line_to(cr, cx, cy + r0);
    cairo_stroke(cr);
    cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
    // The alignments keep the letters off the disc: E starts at its x, W ends at its x, and S
    // hangs below its y.
    text_at(cr, cx, cy - r0 - 6, "N", 13, 0.5, 0);
    text_at(cr, cx + r0 + 6, cy, "E", 13, 0, 0.5);
    text_at(cr, cx, cy + r0 + 8, "S", 13, 0.5, 1);
    text_at(cr, cx - r0 - 6, cy, "W", 13, 1, 0.5);
    cairo_set_source_rgb(cr, 0.45, 0.45, 0.45);
    text_at(cr, cx + 3, cy - r0 * 2 / 3 - 2, "30\u00b0", 9);
    text_at(cr, cx + 3, cy - r0 / 3 - 2, "60\u00b0", 9);
    // The title.
    cairo_set_source_rgb(cr, 0, 0, 0);
    std::string title = p.satellite;
    if (!p.station.empty()) title += " @ " + p.station;
    text_at(cr, cx, cy - r0 - 34, title, 14, 0.5, 0);
    // The code below uses track.size() - 1, which would wrap around for an empty track.
    if (p.track.empty()) return;
    // The track: one casing path for the whole pass, then the lighting's
    // colours along it.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_new_path(cr);
    for (size_t i = 0; i < p.track.size(); ++i) {
        // A point below the horizon is drawn on the rim, since a negative elevation would give a
        // radius beyond r0.
        const auto [x, y] = place.point(p.track[i].azimuth_deg, std::max(0.0, p.track[i].elevation_deg));
        if (i == 0)
            cairo_move_to(cr, x, y);
        else
            cairo_line_to(cr, x, y);
    }
    cairo_set_source_rgb(cr, 0.25, 0.25, 0.25);
    cairo_set_line_width(cr, kTrackCasing);
    cairo_stroke(cr);
    cairo_set_line_width(cr, kTrackWidth);
    // Each turn draws one run of equal lighting, from i to j. With the lightings A A B B the first
    // run has i = 0, j = 1 and end = 2, the second i = 2, j = 3 and end = 3. Sharing point 2
    // closes the gap between the colours, and the stretch leading to the change keeps the earlier
    // one.
    for (size_t i = 0; i < p.track.size();) {
        size_t j = i;
        while (j + 1 < p.track.size() && p.track[j + 1].lighting == p.track[i].lighting) ++j;
        // The segment runs to the next point, where the lighting changes.
        const size_t end = std::min(j + 1, p.track.size() - 1);
        cairo_new_path(cr);
        for (size_t k = i; k <= end; ++k) {
            const auto [x, y] = place.point(p.track[k].azimuth_deg, std::max(0.0, p.track[k].elevation_deg));
            if (k == i)
                cairo_move_to(cr, x, y);
            else
                cairo_line_to(cr, x, y);
        }
        // This happens when the last run holds just one point. A move alone strokes nothing, but a
        // line back to the same place gives a dot with the round caps set above.
        if (end == i) {  // a single point
            const auto [x, y] = place.point(p.track[i].azimuth_deg, std::max(0.0, p.track[i].elevation_deg));
            cairo_line_to(cr, x, y);
        }
        set_rgb(cr, lighting_colour(p.track[i].lighting));
        cairo_stroke(cr);
        // Continues at j + 1, not past end, because the shared point also begins the next run.
        i = j + 1;
    }
    // The direction: an arrowhead just past the track's middle.
    if (p.track.size() >= 3) {
        // Three points are the least for which both neighbours of the middle exist: a size of 3
        // gives m = 1, with neighbours 0 and 2.
        const size_t m = p.track.size() / 2;
        const auto [x0, y0] = place.point(p.track[m - 1].azimuth_deg, std::max(0.0, p.track[m - 1].elevation_deg));
        const auto [x1, y1] = place.point(p.track[m + 1].azimuth_deg, std::max(0.0, p.track[m + 1].elevation_deg));
        const double dx = x1 - x0, dy = y1 - y0, len = std::hypot(dx, dy);
        // Neighbours that fall on the same spot give no direction and would divide by zero, so no
        // arrow is drawn.
        if (len > 0) {
            // (ux, uy) is the unit vector along the track and (-uy, ux) is at right angles to it.
            // For a track running right, (1, 0), the arrow moves 12 pixels down, as y grows
            // downwards.
            const double ux = dx / len, uy = dy / len;
            const auto [mx, my] = place.point(p.track[m].azimuth_deg, std::max(0.0, p.track[m].elevation_deg));
            // Beside the track, pointing along it, so the track's own pixels stay.
            const double bx = mx - uy * 12, by = my + ux * 12;
            cairo_new_path(cr);
            // The tip lies 8 pixels ahead and the base 6 behind, 5 to each side: an arrowhead 14
            // long and 10 wide.
            cairo_move_to(cr, bx + ux * 8, by + uy * 8);
            cairo_line_to(cr, bx - ux * 6 - uy * 5, by - uy * 6 + ux * 5);
            cairo_line_to(cr, bx - ux * 6 + uy * 5, by - uy * 6 - ux * 5);
            cairo_close_path(cr);
            cairo_set_source_rgb(cr, 0.15, 0.15, 0.15);
            cairo_fill(cr);
        }
    }
    // AOS, culmination and LOS as rings around their points (the track stays
    // visible inside), with their times and the highest elevation.
    auto ring = [&](const PassPoint& pt, double red, double green, double blue) {
        const auto [x, y] = place.point(pt.azimuth_deg, std::max(0.0, pt.elevation_deg));
        cairo_new_path(cr);
        cairo_arc(cr, x, y, 7, 0, 2 * kPi);
        cairo_set_source_rgb(cr, red, green, blue);
        cairo_set_line_width(cr, 2);
        cairo_stroke(cr);
        return std::pair{x, y};
    };
    // Each ring gives back its centre on the canvas, which then places the label beside it.
    const auto [ax, ay] = ring(p.aos, 0.1, 0.6, 0.1);
    const auto [lx, ly] = ring(p.los, 0.8, 0.1, 0.1);
    const auto [mx, my] = ring(p.max, 0.1, 0.1, 0.7);
    // AOS and LOS labels outward from the plot's middle, unless they would
    // pass the cell's edge (38 pixels beyond the horizon at most).
    auto side = [&](double x, const std::string& text) {
        // Extents are measured in the current font, so it must be the face and size in which
        // text_at draws these labels.
        cairo_select_font_face(cr, kFont, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr, 11);
        cairo_text_extents_t ext;
        cairo_text_extents(cr, text.c_str(), &ext);
        const double room = 38;
        // The result serves as align_x: 0 writes to the right of the point, 1 to the left. With cx
        // = 190 and r0 = 150 the right limit is 378; a text 60 wide at x = 330 would reach 330 +
        // 11 + 60 = 401, so it flips to the left. The left half mirrors this.
        if (x >= cx) return x + 11 + ext.x_advance > cx + r0 + room ? 1.0 : 0.0;
        return x - 11 - ext.x_advance < cx - r0 - room ? 0.0 : 1.0;
    };
    const std::string aos_text = "AOS " + label(p.aos.time, false), los_text = "LOS " + label(p.los.time, false);
    const double aos_side = side(ax, aos_text), los_side = side(lx, los_text);
    cairo_set_source_rgb(cr, 0.05, 0.35, 0.05);
    // The sign of the 11 pixel gap follows the chosen side. AOS is written above its point and LOS
    // below, which keeps them apart when the two points are close.
    text_at(cr, ax + (aos_side ? -11 : 11), ay - 9, aos_text, 11, aos_side, 0);
    cairo_set_source_rgb(cr, 0.5, 0.05, 0.05);
    text_at(cr, lx + (los_side ? -11 : 11), ly + 16, los_text, 11, los_side, 0);
    char el[32];
    // Rounded to whole degrees; the line under the plot uses the same text, so both figures agree.
    std::snprintf(el, sizeof el, "%.0f\u00b0", p.max.elevation_deg);
    cairo_set_source_rgb(cr, 0.05, 0.05, 0.45);
    text_at(cr, mx + 11, my + 4, el, 11);
    // The time span under the plot.
    cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
    text_at(cr, cx, cy + r0 + 34,
            label(p.aos.time, true) + " \u2013 " + label(p.los.time, true) + ", max " + el, 11, 0.5, 0);
    // The lighting's colours.
    double x = cx - 120;
    // The legend takes its colours from lighting_colour, as the track does, so the two cannot
    // differ. The entries start at cx - 120, cx - 36 and cx + 48.
    for (Visibility v : {Visibility::Visible, Visibility::Sunlit, Visibility::Eclipsed}) {
        set_rgb(cr, lighting_colour(v));
        cairo_rectangle(cr, x, cy + r0 + 46, 14, 6);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
        text_at(cr, x + 18, cy + r0 + 53, visibility_name(v), 10);
        x += 84;
    }
}

// Draws the panel from `top` down, with the time axis from x = 190 to width - 20, which is 990
// pixels for a width of 1200. Nights come first, then hour lines, row lines and bars, so that
// later parts cover earlier ones.
void draw_timeline(cairo_t* cr, double top, double width, const TimelineInput& t, const TimeLabel& label) {
    const double left = kTimelineLabels, right = width - 20;
    // At least one second, so that an empty or reversed interval does not divide by zero.
    const double span = std::max(1.0, seconds_between(t.from, t.to));
    // Moments outside the interval are held at the ends of the axis, so a pass already under way
    // at `from` starts at the left edge. On a 24 hour axis 990 pixels long, six hours after `from`
    // is 190 + 990 * 0.25 = 437.5.
    auto x_of = [&](UtcTime u) { return left + (right - left) * std::clamp(seconds_between(t.from, u) / span, 0.0, 1.0); };
    const double rows_top = top + kTimelineHead;
    const double rows_bottom = rows_top + kTimelineRowHeight * double(t.rows.size());
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_rectangle(cr, 0, top, width, rows_bottom + kTimelineFoot - top);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    text_at(cr, left, top + 24, t.title.empty() ? "Passes" : t.title, 15);
    // Night, behind everything.
    cairo_set_source_rgb(cr, 0.86, 0.88, 0.93);
    for (const auto& [a, b] : t.nights) {
        // Spans wholly outside the interval, or just touching it, are left out.
        if (!(a < t.to && t.from < b)) continue;
        cairo_rectangle(cr, x_of(a), rows_top, x_of(b) - x_of(a), rows_bottom - rows_top);
        cairo_fill(cr);
    }
    // Hour ticks, labelled every so many hours that the labels fit.
    const int64_t first_hour = int64_t(std::ceil(seconds_between(UtcTime{}, t.from) / 3600.0));
    // Hours are counted from UtcTime{}. Rounding the start up and the end down keeps the ticks
    // inside the interval: from 10.3 to 13.7 hours gives 11, 12 and 13.
    const int64_t last_hour = int64_t(std::floor(seconds_between(UtcTime{}, t.to) / 3600.0));
    const double px_per_hour = (right - left) / (span / 3600.0);
    // Labels stay at least 48 pixels apart down to 8 pixels an hour. On 990 pixels a 24 hour span
    // has 41.25 an hour and labels every 2nd hour; 72 hours have 13.75 and labels every 6th.
    const int64_t every = px_per_hour >= 48 ? 1 : px_per_hour >= 24 ? 2 : px_per_hour >= 8 ? 6 : 24;
    for (int64_t h = first_hour; h <= last_hour; ++h) {
        const UtcTime u = add_seconds(UtcTime{}, double(h) * 3600.0);
        const double x = x_of(u);
        // Tested on the absolute hour count, not on the distance from the left edge, so the same
        // hours are labelled when the interval shifts.
        const bool labelled = h % every == 0;
        cairo_set_source_rgb(cr, labelled ? 0.6 : 0.8, labelled ? 0.6 : 0.8, labelled ? 0.6 : 0.8);
        cairo_set_line_width(cr, 0.7);
        cairo_move_to(cr, x, rows_top - (labelled ? 6 : 3));
        cairo_line_to(cr, x, rows_bottom);
        cairo_stroke(cr);
        if (labelled) {
            cairo_set_source_rgb(cr, 0.25, 0.25, 0.25);
            text_at(cr, x, rows_top - 10, label(u, false), 10, 0.5, 0);
        }
    }
    // The rows and their bars, shaded by the highest elevation.
    for (size_t r = 0; r < t.rows.size(); ++r) {
        const double y = rows_top + kTimelineRowHeight * double(r);
        cairo_set_source_rgb(cr, 0.15, 0.15, 0.15);
        text_at(cr, left - 8, y + kTimelineRowHeight / 2.0, t.rows[r], 11, 1, 0.5);
        cairo_set_source_rgb(cr, 0.9, 0.9, 0.9);
        cairo_set_line_width(cr, 0.5);
        cairo_move_to(cr, left, y + kTimelineRowHeight);
        cairo_line_to(cr, right, y + kTimelineRowHeight);
        cairo_stroke(cr);
    }
    for (const TimelineBar& b : t.bars) {
        // A bar whose row does not exist has no place in the panel and is skipped.
        if (b.row < 0 || size_t(b.row) >= t.rows.size()) continue;
        const double y = rows_top + kTimelineRowHeight * double(b.row) + 4;
        // At least 2 pixels wide: with 990 pixels to a day a pass of one minute would cover about
        // 0.7 and hardly show.
        const double x0 = x_of(b.aos), x1 = std::max(x_of(b.los), x0 + 2);
        const double shade = std::clamp(b.max_elevation_deg / 90.0, 0.0, 1.0);
        // Runs linearly from pale (0.75, 0.82, 0.95) at 0 degrees to dark blue (0.10, 0.27, 0.70)
        // at 90; 45 degrees gives (0.425, 0.545, 0.825). cr_ is the red channel, as cr is the
        // context.
        const double cr_ = 0.75 - 0.65 * shade, cg = 0.82 - 0.55 * shade, cb = 0.95 - 0.25 * shade;
        cairo_rectangle(cr, x0, y, x1 - x0, kTimelineRowHeight - 8);
        cairo_set_source_rgb(cr, cr_, cg, cb);
        if (b.hollow) {
            cairo_set_line_width(cr, 1.5);
            cairo_stroke(cr);
        } else {
            cairo_fill(cr);
        }
        if (!b.label.empty()) {
            cairo_select_font_face(cr, kFont, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
            cairo_set_font_size(cr, 9);
            cairo_text_extents_t ext;
            cairo_text_extents(cr, b.label.c_str(), &ext);
            // The label needs 2 pixels of margin at both ends; one that does not fit is left out,
            // not shortened.
            if (ext.x_advance + 4 <= x1 - x0) {
                // White text on filled bars with a shade above 0.45, which is above 40.5 degrees.
                // A hollow bar shows the background inside, so its text stays dark.
                const bool dark = !b.hollow && shade > 0.45;
                cairo_set_source_rgb(cr, dark ? 1 : 0.1, dark ? 1 : 0.1, dark ? 1 : 0.1);
                cairo_move_to(cr, x0 + 2, y + kTimelineRowHeight / 2.0);
                cairo_show_text(cr, b.label.c_str());
            }
        }
    }
    cairo_set_source_rgb(cr, 0.4, 0.4, 0.4);
    text_at(cr, left, rows_bottom + 20,
            "bars: AOS to LOS, darker = higher; shaded: night at the first station", 10);
}

// Cairo calls this with each piece of output; closure is the open FILE. A short write becomes a
// cairo error status. As stdio buffers, a failure may also first appear at the fflush in
// write_plot_file.
cairo_status_t write_to_file(void* closure, const unsigned char* data, unsigned int length) {
    FILE* f = static_cast<FILE*>(closure);
    return std::fwrite(data, 1, length, f) == length ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
}

}  // namespace

std::string utc_time_label(UtcTime t, bool with_seconds) {
    // The time begins at index 11, just after the T: 8 characters give 10:20:30, 5 give 10:20.
    const std::string iso = format_iso8601(t, 0);  // YYYY-MM-DDTHH:MM:SSZ
    return iso.substr(11, with_seconds ? 8 : 5);
}

Rgb lighting_colour(Visibility v) {
    switch (v) {
        case Visibility::Visible: return {240, 120, 0};
        case Visibility::Sunlit: return {225, 190, 0};
        case Visibility::Eclipsed: return {40, 90, 200};
    }
    // A value that matches none of the cases comes out black.
    return {0, 0, 0};
}

// The distance from the centre grows linearly from 0 at the zenith to `radius` at the horizon.
// Cosine is subtracted because y grows downwards. With centre (190, 214) and radius 150, azimuth
// 90 and elevation 30 give r = 100 and the point (290, 214). Nothing is clamped here; callers do
// that where an elevation may be negative.
std::pair<double, double> SkyPlotPlace::point(double azimuth_deg, double elevation_deg) const {
    const double r = radius * (90.0 - elevation_deg) / 90.0;
    return {centre_x + r * std::sin(azimuth_deg * kDeg), centre_y - r * std::cos(azimuth_deg * kDeg)};
}

PlotLayout plot_layout(int plots, int timeline_rows, bool timeline_on_own_page) {
    PlotLayout l;
    // At least one column even without plots, since the next lines divide by it and take the width
    // from it.
    const int columns = std::clamp(plots, 1, kColumns);
    // Division rounded up: 5 plots in 4 columns give (5 + 3) / 4 = 2 rows.
    const int rows = plots > 0 ? (plots + columns - 1) / columns : 0;
    for (int i = 0; i < plots; ++i) {
        SkyPlotPlace p;
        // Cells fill row by row. With 4 columns, plot 5 falls in column 1 of row 1, centred at
        // (570, 634).
        p.centre_x = kCellWidth * (i % columns) + kCellWidth / 2.0;
        p.centre_y = kCellHeight * (i / columns) + kCellHeight / 2.0 + 4;
        p.radius = kPlotRadius;
        l.sky.push_back(p);
    }
    l.timeline_height = timeline_rows > 0 ? kTimelineHead + kTimelineRowHeight * timeline_rows + kTimelineFoot : 0;
    l.width = std::max(columns * kCellWidth, timeline_rows > 0 ? kTimelineWidth : 0);
    const int sky_height = rows * kCellHeight;
    if (timeline_on_own_page) {
        // Both PDF pages come from one surface of one size, so the height must suffice for the
        // taller of them.
        l.height = std::max(sky_height, l.timeline_height);
        l.timeline_top = 0;
    } else {
        l.height = sky_height + l.timeline_height;
        l.timeline_top = sky_height;
    }
    // With neither plots nor timeline the height would be 0; this keeps the canvas at least one
    // pixel high.
    l.height = std::max(l.height, 1);
    return l;
}

// Looks only at what follows the last dot, so "a.svg.png" is a PNG. `out` is left untouched when
// the result is false.
bool plot_format_of(const std::string& path, PlotFormat& out) {
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos) return false;
    std::string ext = path.substr(dot + 1);
    // The cast matters because std::tolower is undefined for negative values, which a plain char
    // may hold.
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (ext == "svg") out = PlotFormat::Svg;
    else if (ext == "png") out = PlotFormat::Png;
    else if (ext == "pdf") out = PlotFormat::Pdf;
    else return false;
    return true;
}

void write_plot_file(const std::string& path, const std::vector<SkyPlotPass>& passes, const TimelineInput& timeline,
                     const TimeLabel& label) {
    PlotFormat format;
    // Checked before the file is opened, so that a wrong ending neither creates nor empties a
    // file.
    if (!plot_format_of(path, format))
        throw std::runtime_error(path + ": a picture's name ends in .svg, .png or .pdf");
    // A PDF without sky plots keeps its timeline on the first page, which would otherwise be
    // blank.
    const bool own_page = format == PlotFormat::Pdf && !passes.empty();
    const int rows = timeline.bars.empty() && timeline.rows.empty() ? 0 : int(timeline.rows.size());
    const PlotLayout l = plot_layout(int(passes.size()), rows, own_page);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) throw std::runtime_error(path + ": cannot be written");
    // Closes the file on every way out. It is declared before the surface so that it is destroyed
    // after it: a surface that streams may still write to the file while it is being closed down.
    std::unique_ptr<FILE, int (*)(FILE*)> file(f, std::fclose);
    Surface surface;
    // SVG and PDF stream to the file through write_to_file, while PNG is drawn in memory and
    // encoded after the drawing. All take their size here, hence the layout comes first.
    if (format == PlotFormat::Svg)
        surface.reset(cairo_svg_surface_create_for_stream(write_to_file, f, l.width, l.height));
    else if (format == PlotFormat::Pdf)
        surface.reset(cairo_pdf_surface_create_for_stream(write_to_file, f, l.width, l.height));
    else
        surface.reset(cairo_image_surface_create(CAIRO_FORMAT_RGB24, l.width, l.height));
    Context cr(cairo_create(surface.get()));
    cairo_set_source_rgb(cr.get(), 0.97, 0.97, 0.96);
    cairo_paint(cr.get());
    for (size_t i = 0; i < passes.size(); ++i) draw_sky_plot(cr.get(), l.sky[i], passes[i], label);
    if (rows > 0) {
        if (own_page) {
            // Ends the sky page and begins an empty one, which needs the background painted again.
            cairo_show_page(cr.get());
            cairo_set_source_rgb(cr.get(), 0.97, 0.97, 0.96);
            cairo_paint(cr.get());
        }
        draw_timeline(cr.get(), l.timeline_top, l.width, timeline, label);
    }
    // Cairo keeps the first error on the context, so one look after all the drawing is enough; it
    // must come before the context is released.
    cairo_status_t status = cairo_status(cr.get());
    cr.reset();
    if (format == PlotFormat::Png && status == CAIRO_STATUS_SUCCESS)
        status = cairo_surface_write_to_png_stream(surface.get(), write_to_file, f);
    // Finishing writes what an SVG or PDF still holds back, so the surface's status is read after
    // it and the file is flushed later still.
    cairo_surface_finish(surface.get());
    if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface.get());
    surface.reset();
    // Flushing brings out errors of buffered data while they can still be reported; ferror also
    // catches earlier ones.
    const bool flushed = std::fflush(f) == 0 && !std::ferror(f);
    if (status != CAIRO_STATUS_SUCCESS || !flushed)
        throw std::runtime_error(path + ": the picture could not be written (" +
                                 (status != CAIRO_STATUS_SUCCESS ? cairo_status_to_string(status) : "write error") +
                                 ")");
}

SkyPlotPlace sky_plot_place_in(int width, int height) {
    SkyPlotPlace p;
    p.centre_x = width / 2.0;
    p.centre_y = height / 2.0 + height * 0.02;
    // The margin is 16 percent of the shorter side, and the radius never goes below 4. For 400 x
    // 400 this gives 200 - 64 = 136, with the centre at (200, 208).
    p.radius = std::max(4.0, std::min(width, height) / 2.0 - std::min(width, height) * 0.16);
    return p;
}

std::vector<uint8_t> sky_plot_pixels(const SkyPlotPass& pass, int width, int height, const TimeLabel& label) {
    Surface surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height));
    Context cr(cairo_create(surface.get()));
    cairo_set_source_rgb(cr.get(), 0.97, 0.97, 0.96);
    cairo_paint(cr.get());
    draw_sky_plot(cr.get(), sky_plot_place_in(width, height), pass, label);
    cr.reset();
    // Cairo requires a flush before the image's memory is read directly.
    cairo_surface_flush(surface.get());
    std::vector<uint8_t> out(size_t(width) * size_t(height) * 3);
    const unsigned char* data = cairo_image_surface_get_data(surface.get());
    // Rows may be padded, so they are stepped by the stride and not by width * 4.
    const int stride = cairo_image_surface_get_stride(surface.get());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint32_t px;
            // RGB24 keeps a pixel in a 32-bit word of the machine's own byte order, with red in
            // bits 16 to 23. Reading the whole word and shifting therefore works on either order:
            // 0x00F07800 gives 240, 120, 0.
            std::memcpy(&px, data + size_t(y) * size_t(stride) + size_t(x) * 4, 4);
            uint8_t* o = &out[(size_t(y) * size_t(width) + size_t(x)) * 3];
            o[0] = uint8_t(px >> 16);
            o[1] = uint8_t(px >> 8);
            o[2] = uint8_t(px);
        }
    return out;
}

}  // namespace zorp
