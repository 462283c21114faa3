// The fixed parts of the two tracking screens, the map geometry and the
// satellite icons moved over the map by exclusive-or.
#include <algorithm>
#include <string>
#include <string_view>

#include "frame/input.h"
#include "frame/output.h"
#include "frame/program.h"
#include "platform/devices.h"
#include "platform/graphics.h"
#include "platform/pc.h"
#include "tracking/tracking.h"

namespace zorp {

namespace {

constexpr std::string_view kHeader[3] = {
    "  NAME OR   AZ    EL   RANGE   HEIGHT   LAT.   LONG.    ORBIT",
    "DESIGNATOR  DEG   DEG    KM      KM     DEG     DEG       NO.",
    "----------  ---   ---  -----   ------  -----   -----    ------",
};

// The column header block, its first line at the given row.
void write_header_block(Program& p, int first_row) {
    Output o = screen_output(p.pc);
    for (int i = 0; i < 3; ++i) {
        locate(p.pc, first_row + i, 3);
        print_text(o, kHeader[i], i < 2 ? Sep::Eol : Sep::None);
    }
}

void setup_map_view(Program& p) {
    Pc& pc = p.pc;
    Output o = screen_output(pc);
    set_graphics_mode(pc);
    load_map_image(pc, read_data_file(p.paths, "ZORPCGA.MAP"));

    map_position(p, p.station.west_longitude, p.station.latitude);
    draw_circle(pc, p.tracking.map_x, p.tracking.map_y, 2);

    set_cursor(pc, true, 12, 13);
    locate(pc, 20, 3);
    print_text(o, "Data for Groundstation             At Time=           UTC  On: ");
    print_text(o, p.utc.utc_date_text, Sep::Eol);
    locate(pc, 20, 26);
    print_text(o, p.station.station_id, Sep::Eol);
    write_header_block(p, 22);
}

void setup_table_view(Program& p) {
    Pc& pc = p.pc;
    Output o = screen_output(pc);
    set_text_mode(pc);

    // A title too long to be centred starts in column 1 and ends at column 80.
    std::string_view title = p.station.station_title;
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

// Rounded to a pixel; a station far off the map (its longitude and latitude
// are not limited) stays off it instead of overflowing the coordinate.
int16_t rounded(double v) {
    const double r = round_half_even(v);
    return int16_t(r < -32768 ? -32768 : r > 32767 ? 32767 : r);
}

}  // namespace

int centred_column(int c, int length) { return int(round_half_even(c - length / 2.0)); }

void map_position(Program& p, float west_longitude, float latitude) {
    const double w = west_longitude, phi = latitude;
    const double y_scale = double(0.7111f), x_scale = double(1.7444f);
    p.tracking.map_y = rounded((90 - phi) * y_scale + 3);
    if (w >= 0 && w <= 270) {
        p.tracking.map_x = rounded(477 - w * x_scale);
    } else {
        p.tracking.map_x = rounded(1105 - w * x_scale);
    }
}

void setup_tracking_screen(Program& p) {
    if (p.tracking.graph_view) {
        setup_map_view(p);
    } else {
        setup_table_view(p);
    }
}

void reset_tracking_screen(Program& p) {
    screen_clear(p.pc);
    p.tracking.icon_pos_valid = false;
    p.tracking.redraw_pending = false;
    p.tracking.icon_on_map.fill(false);  // no icon stands on the new map
    setup_tracking_screen(p);
}

void plot_satellite(Program& p, int sat) {
    Pc& pc = p.pc;
    TrackingState& t = p.tracking;
    const int x0 = t.map_x - 4, y0 = t.map_y - 2;
    capture_block(pc, x0, y0, t.map_x + 4, t.map_y + 2, p.icon_background);
    // The block flashes solid before the plus sign shows on the map.
    place_block(pc, x0, y0, p.sat_icon, PutAction::InverseCopy);
    place_block(pc, x0, y0, p.sat_icon, PutAction::Xor);
    place_block(pc, x0, y0, p.icon_background, PutAction::Copy);
    place_block(pc, x0, y0, p.sat_icon, PutAction::Xor);

    auto& pos = p.cat.map_icon_pos[size_t(sat)];
    // Only an icon that this map shows is removed; it leaves a trail mark.
    if (t.icon_on_map[size_t(sat)]) {
        const int old_x = int(pos[1]), old_y = int(pos[2]);
        place_block(pc, old_x, old_y, p.sat_icon, PutAction::Xor);
        place_block(pc, old_x, old_y, p.trail_icon, PutAction::Or);
    }
    pos[1] = x0;
    pos[2] = y0;
    t.icon_on_map[size_t(sat)] = true;
    if (sat == p.cat.sat_count) t.icon_pos_valid = true;
}

}  // namespace zorp
