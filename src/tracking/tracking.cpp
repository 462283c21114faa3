// The tracking loop: one pass over the catalogue after another, each
// satellite's turn reading the clock anew, the model, the plot and the
// display step. F9 and F10 are only acted on at the key service point.
#include <string>

#include "frame/input.h"
#include "frame/program.h"
#include "model/model.h"
#include "platform/pc.h"
#include "tracking/tracking.h"

namespace zorp {

namespace {

const std::string kEscapeKey(1, kEsc);

// Reads the clock and converts it to UTC with the station's correction.
void read_tracking_clock(Program& p) {
    const ClockReading now = read_clock(p.pc, true);
    read_utc_clock(p.utc, now.date, now.time, p.station.utc_correction);
}

// One poll of the keyboard, without waiting: the key in upper case, or
// empty. F9 and F10 presses go to their latches and read as no key.
std::string poll_key(Program& p) { return key_text(read_key(p.pc, false)); }

}  // namespace

void toggle_view(Program& p) {
    p.tracking.graph_view = !p.tracking.graph_view;
    p.tracking.redraw_pending = true;
}

void request_selection(Program& p) { p.tracking.selection_state = p.tracking.graph_view ? 1 : 0; }

void key_service_point(Program& p) {
    Pc& pc = p.pc;
    // A handler that runs goes on at the resume point, so with both keys
    // remembered only F9 is served now and F10 waits for the next point.
    set_latch(pc, scan::F9, LatchState::Open);
    if (take_latched(pc, scan::F9)) {
        toggle_view(p);
    } else {
        set_latch(pc, scan::F10, LatchState::Open);
        if (take_latched(pc, scan::F10)) request_selection(p);
    }
    // Resume point.
    set_latch(pc, scan::F10, LatchState::Held);
    set_latch(pc, scan::F9, LatchState::Held);
    if (p.tracking.redraw_pending) reset_tracking_screen(p);
}

bool tracking_step(Program& p, int sat) {
    TrackingState& t = p.tracking;
    t.sat = int16_t(sat);
    t.last_key = poll_key(p);
    if (t.last_key == kEscapeKey) return false;

    read_tracking_clock(p);
    p.model.day_number = day_number_of(utc_year2(p.utc), utc_month(p.utc), utc_day(p.utc),
                                       utc_hour(p.utc), utc_minute(p.utc), utc_second(p.utc),
                                       p.cat.epoch_year[size_t(sat)]);
    update_orbit_state(p.model, p.cat, sat);
    compute_observation(p.model, p.cat, p.geometry, sat);
    if (t.graph_view) {
        map_position(p, p.model.ssp_west_lon, p.model.ssp_lat);
        plot_satellite(p, sat);
    }
    show_satellite(p, sat);
    return true;
}

bool tracking_pass(Program& p) {
    TrackingState& t = p.tracking;
    if (t.last_key == kEscapeKey) return false;
    const int count = p.cat.sat_count;
    if (count == 0) {
        t.last_key = poll_key(p);
        return t.last_key != kEscapeKey;
    }
    for (int sat = 1; sat <= count; ++sat) {
        if (!tracking_step(p, sat)) return false;
    }
    return true;
}

void start_tracking(Program& p) {
    Pc& pc = p.pc;
    // The emulated PC has no function-key legend line: row 25 is always free.
    set_graphics_mode(pc);
    read_tracking_clock(p);
    set_latch(pc, scan::F9, LatchState::Held);
    set_latch(pc, scan::F10, LatchState::Off);  // F10 before the first service point is lost
    p.tracking.graph_view = false;
    p.tracking.selection_state = 0;
    setup_tracking_screen(p);
    p.tracking.last_key.clear();
}

Next run_realtime_tracking(Program& p) {
    start_tracking(p);
    while (tracking_pass(p)) {
    }
    return Next::StationRefreshAndMenu;
}

}  // namespace zorp
