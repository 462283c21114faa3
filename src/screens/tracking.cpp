// The tracking loop: one pass over the catalogue after another, each
// satellite's turn reading the clock anew, the model, the plot and the
// display step. F9 and F10 are only acted on at the key service point.
#include "screens/tracking.h"

#include <string>

#include "pc/input.h"
#include "pc/pc.h"

namespace zorp {

namespace {

const std::string kEscapeKey(1, kEsc);

// Reads the clock and converts it to UTC with the station's correction. Each
// of tracking's readings advances a --clock-step clock by one step.
void read_tracking_clock(const TrackingScreen& p, TrackingState& t) {
    read_utc_clock(t.utc, read_clock(p.pc, t.clock_readings), p.station.utc_correction);
    ++t.clock_readings;
}

// One poll of the keyboard, without waiting: the key in upper case, or
// empty. F9 and F10 presses go to their latches and read as no key.
std::string poll_key(const TrackingScreen& p) { return key_text(read_key(p.pc, false)); }

// The link's state: on the table view's row 24, the map view's row 21.
void show_link_status(const TrackingScreen& p, const TrackingState& t) {
    const std::string text = p.link->status_text();
    if (text.empty()) return;
    Output o = screen_output(p.pc);
    locate(p.pc, t.graph_view ? 21 : 24, 3);
    print_text(o, text);
}

// The satellite the link follows: the screens' own, or the one of the
// update's catalogue that they do not hold (the status row names it); null
// for none.
const Satellite* followed_satellite(const TrackingScreen& p, const TrackingState& t) {
    if (t.followed_sat != 0) return &p.cat.at(t.followed_sat);
    if (p.follow_extra && !t.followed_name.empty() && to_upper(trim(p.follow_extra->sat_name())) == t.followed_name)
        return p.follow_extra.get();
    return nullptr;
}

}  // namespace

void update_link(const TrackingScreen& p, TrackingState& t) {
    // Also with nothing to follow: the link keeps its connections, parks,
    // and says why nothing is followed.
    if (!p.link) return;
    UtcTime now;
    if (!utc_time_of(t.utc, now)) return;
    const auto period = std::chrono::microseconds{int64_t(kLinkUpdateSeconds * 1e6)};
    // Due a period after the last update, or at once when the clock was set back.
    if (t.link_updated && now >= t.link_last && now - t.link_last < period) return;
    t.link_updated = true;
    t.link_last = now;
    p.link->update({followed_satellite(p, t), p.site.modern, now});
}

void toggle_view(TrackingState& t) {
    t.graph_view = !t.graph_view;
    t.redraw_pending = true;
}

void request_selection(TrackingState& t) {
    t.selection_state = t.graph_view ? Selection::QuestionDue : Selection::All;
}

void key_service_point(const TrackingScreen& p, TrackingState& t) {
    Pc& pc = p.pc;
    // A handler that runs goes on at the resume point, so with both keys
    // remembered only F9 is served now and F10 waits for the next point.
    set_latch(pc, scan::F9, LatchState::Open);
    if (take_latched(pc, scan::F9)) {
        toggle_view(t);
    } else {
        set_latch(pc, scan::F10, LatchState::Open);
        if (take_latched(pc, scan::F10)) request_selection(t);
    }
    // Resume point.
    set_latch(pc, scan::F10, LatchState::Held);
    set_latch(pc, scan::F9, LatchState::Held);
    if (t.redraw_pending) reset_tracking_screen(p, t);
}

bool tracking_step(const TrackingScreen& p, TrackingState& t, int sat) {
    t.last_key = poll_key(p);
    if (t.last_key == kEscapeKey) return false;

    read_tracking_clock(p, t);
    if (p.link) {
        update_link(p, t);
        show_link_status(p, t);
    }
    const Satellite& s = p.cat.at(sat);
    const ClassicClock clock(*s.model);
    const TrackingValues v = clock.view(clock.day_number(t.utc), p.site);
    if (t.graph_view && v.status == ModelStatus::Ok) {
        const MapPixel px = map_position(v.ssp_west_lon, v.ssp_lat);
        t.map_x = px.x;
        t.map_y = px.y;
        plot_satellite(p, t, sat);
    }
    show_satellite(p, t, sat, v);
    return true;
}

bool tracking_pass(const TrackingScreen& p, TrackingState& t) {
    if (t.last_key == kEscapeKey) return false;
    const int count = p.cat.count();
    if (count == 0) {
        t.last_key = poll_key(p);
        return t.last_key != kEscapeKey;
    }
    for (int sat = 1; sat <= count; ++sat) {
        if (!tracking_step(p, t, sat)) return false;
    }
    return true;
}

void follow(const TrackingScreen& p, TrackingState& t, const std::string& name) {
    t.followed_name = name;
    t.followed_sat = name.empty() ? 0 : choose_satellite(p.cat, name, NameRule::ExactName);
    t.link_updated = false;  // the satellite now followed is sent at the next reading
}

void start_tracking(const TrackingScreen& p, TrackingState& t) {
    Pc& pc = p.pc;
    const size_t n = size_t(p.cat.count());
    if (t.map_icon_pos.size() != n) t.map_icon_pos.assign(n, {0, 0});
    if (t.icon_on_map.size() != n) t.icon_on_map.assign(n, false);
    // The emulated PC has no function-key legend line: row 25 is always free.
    set_graphics_mode(pc);
    read_tracking_clock(p, t);
    set_latch(pc, scan::F9, LatchState::Held);
    set_latch(pc, scan::F10, LatchState::Off);  // F10 before the first service point is lost
    t.graph_view = false;
    t.selection_state = Selection::All;
    setup_tracking_screen(p, t);
    t.last_key.clear();
    if (t.followed_name.empty()) t.followed_name = p.follow_name;
    follow(p, t, t.followed_name);
    t.link_updated = false;
    if (p.link) p.link->start();
}

Next run_realtime_tracking(const TrackingScreen& p, TrackingState& t) {
    start_tracking(p, t);
    while (tracking_pass(p, t)) {
    }
    if (p.link) p.link->stop();
    return Next::StationRefreshAndMenu;
}

}  // namespace zorp
