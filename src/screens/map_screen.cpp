// The fixed parts of the two tracking screens, the map geometry and the
// satellite icons moved over the map by exclusive-or.
#include <algorithm>
#include <string>
#include <string_view>

#include "core/numbers.h"
#include "core/text.h"
#include "pc/graphics.h"
#include "pc/input.h"
#include "pc/pc.h"
#include "screens/tracking.h"

namespace zorp {

namespace {

constexpr std::string_view kHeader[3] = {
    "  NAME OR   AZ    EL   RANGE   HEIGHT   LAT.   LONG.    ORBIT",
    "DESIGNATOR  DEG   DEG    KM      KM     DEG     DEG       NO.",
    "----------  ---   ---  -----   ------  -----   -----    ------",
};

// The column header block, its first line at the given row.
void write_header_block(const TrackingScreen& p, int first_row) {
    Output o = screen_output(p.pc);
    for (int i = 0; i < 3; ++i) {
        locate(p.pc, first_row + i, 3);
        print_text(o, kHeader[i], i < 2 ? Sep::Eol : Sep::None);
    }
}

void setup_map_view(const TrackingScreen& p, TrackingState& t) {
    Pc& pc = p.pc;
    Output o = screen_output(pc);
    set_graphics_mode(pc);
    load_map_image(pc, p.files.map_image());

    const MapPixel station = map_position(p.station.west_longitude, p.station.latitude);
    t.map_x = station.x;
    t.map_y = station.y;
    draw_circle(pc, t.map_x, t.map_y, 2);
    // The ring of radius 2 is 5 x 3 pixels.
    set_colour_mark(pc, {kStationMark, t.map_x - 2, t.map_y - 1, 5, 3, MarkColour::Red});

    set_cursor(pc, true, 12, 13);
    locate(pc, 20, 3);
    print_text(o, "Data for Groundstation             At Time=           UTC  On: ");
    print_text(o, t.utc.utc_date_text, Sep::Eol);
    locate(pc, 20, 26);
    print_text(o, p.station.station_id, Sep::Eol);
    write_header_block(p, 22);
}

void setup_table_view(const TrackingScreen& p) {
    Pc& pc = p.pc;
    Output o = screen_output(pc);
    set_text_mode(pc);

    // A title too long to be centred starts in column 1 and ends at column 80.
    std::string_view title = p.station_title;
    const int first = centred_column(40, int(title.size()));
    if (first < 1) title = title.substr(0, std::min<size_t>(title.size(), kCols));
    set_cursor(pc, false);
    locate(pc, 1, first < 1 ? 1 : first);
    print_text(o, title, Sep::Eol);

    locate(pc, 2, 5);
    print_text(o, "Real-time satellite tracking coordinates on            at          UTC", Sep::Eol);
    locate(pc, 25, 3);
    print_text(o, "F9 TOGGLES THE GRAPH/TABLE     F10 TO SELECT SINGLE SAT IN GRAPH   ESC TO END");
    write_header_block(p, 4);
}

bool is_selected(const TrackingScreen& p, const TrackingState& t, int sat) {
    return t.selection_state == Selection::One && to_upper(trim(p.cat.at(sat).sat_name())) == t.selected_name;
}

// The colour mark of satellite sat's icon: there while it is the one chosen.
void update_satellite_mark(const TrackingScreen& p, const TrackingState& t, int sat) {
    const int id = kSatelliteMarkBase + sat;
    const auto& pos = t.map_icon_pos[size_t(sat - 1)];
    if (t.icon_on_map[size_t(sat - 1)] && is_selected(p, t, sat)) {
        const PixelBlock& icon = t.icons.sat_icon;
        set_colour_mark(p.pc, {id, pos[0], pos[1], icon.width(), icon.height(), MarkColour::Green});
    } else {
        remove_colour_mark(p.pc, id);
    }
}

// Rounded to a pixel; a station far off the map (its longitude and latitude
// are not limited) stays off it instead of overflowing the coordinate.
int16_t rounded(double v) {
    const double r = round_half_even(v);
    return int16_t(r < -32768 ? -32768 : r > 32767 ? 32767 : r);
}

}  // namespace

int centred_column(int c, int length) { return int(round_half_even(c - length / 2.0)); }

MapPixel map_position(float west_longitude, float latitude) {
    const double w = west_longitude, phi = latitude;
    const double y_scale = double(0.7111f), x_scale = double(1.7444f);
    MapPixel px;
    px.y = rounded((90 - phi) * y_scale + 3);
    if (w >= 0 && w <= 270) {
        px.x = rounded(477 - w * x_scale);
    } else {
        px.x = rounded(1105 - w * x_scale);
    }
    return px;
}

void setup_tracking_screen(const TrackingScreen& p, TrackingState& t) {
    if (t.graph_view) {
        setup_map_view(p, t);
    } else {
        setup_table_view(p);
    }
}

void reset_tracking_screen(const TrackingScreen& p, TrackingState& t) {
    screen_clear(p.pc);
    t.redraw_pending = false;
    t.icon_on_map.assign(t.icon_on_map.size(), false);  // no icon stands on the new map
    setup_tracking_screen(p, t);
}

void plot_satellite(const TrackingScreen& p, TrackingState& t, int sat) {
    Pc& pc = p.pc;
    const PixelBlock& sat_icon = t.icons.sat_icon;
    const PixelBlock& trail_icon = t.icons.trail_icon;
    const int x0 = t.map_x - 4, y0 = t.map_y - 2;
    PixelBlock icon_background;
    capture_block(pc, x0, y0, t.map_x + 4, t.map_y + 2, icon_background);
    // The block flashes solid before the plus sign shows on the map.
    place_block(pc, x0, y0, sat_icon, PutAction::InverseCopy);
    place_block(pc, x0, y0, sat_icon, PutAction::Xor);
    place_block(pc, x0, y0, icon_background, PutAction::Copy);
    place_block(pc, x0, y0, sat_icon, PutAction::Xor);

    auto& pos = t.map_icon_pos[size_t(sat - 1)];
    // Only an icon that this map shows is removed; it leaves a trail mark.
    if (t.icon_on_map[size_t(sat - 1)]) {
        place_block(pc, pos[0], pos[1], sat_icon, PutAction::Xor);
        place_block(pc, pos[0], pos[1], trail_icon, PutAction::Or);
    }
    pos = {x0, y0};
    t.icon_on_map[size_t(sat - 1)] = true;
    update_satellite_mark(p, t, sat);
}

void mark_selected_satellite(const TrackingScreen& p, TrackingState& t) {
    if (!t.graph_view) return;
    for (int sat = 1; sat <= p.cat.count() && size_t(sat) <= t.icon_on_map.size(); ++sat)
        update_satellite_mark(p, t, sat);
}

}  // namespace zorp
