// A small tracking set-up for the tests: three satellites, a station, the
// two map icons, a fixed clock and a blank map image among the files.
#pragma once
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "frontends/scripted.h"
#include "fake_files.h"
#include "pc/graphics.h"
#include "pc/pc.h"
#include "screens/menu.h"
#include "screens/program.h"
#include "screens/tracking.h"

namespace zorp::test {

struct SatElements {
    const char* name;
    int16_t epoch_year;
    double epoch_day, inclination, raan, eccentricity, arg_perigee, mean_anomaly, mean_motion;
    int32_t epoch_orbit;
};

// Element sets of January 2018.
inline constexpr SatElements kIss = {"ISS (ZARYA)", 18, 20.89808844, 51.6424, 32.9776, 0.0003646,
                                     28.7227, 39.5332, 15.54190080, 9561};
inline constexpr SatElements kAo7 = {"OSCAR 7 (AO-7)", 18, 20.92882759, 101.6660, 350.5859,
                                     0.0011799, 260.7489, 115.8236, 12.53630761, 97591};
inline constexpr SatElements kHst = {"HST", 18, 20.55555185, 28.4705, 123.4566, 0.0002806,
                                     98.5574, 302.4398, 15.09095546, 31550};

inline ElementSet element_set(const SatElements& e) {
    ElementSet set;
    set.name = e.name;
    ClassicElements& c = set.classic;
    c.epoch_year = e.epoch_year;
    c.epoch_day = e.epoch_day;
    c.inclination = e.inclination;
    c.raan = e.raan;
    c.eccentricity = e.eccentricity;
    c.arg_perigee = e.arg_perigee;
    c.mean_anomaly = e.mean_anomaly;
    c.mean_motion = e.mean_motion;
    c.epoch_orbit = e.epoch_orbit;
    return set;
}

inline Catalogue catalogue_of(std::initializer_list<SatElements> sats) {
    std::vector<ElementSet> sets;
    for (const SatElements& e : sats) sets.push_back(element_set(e));
    Catalogue cat = make_catalogue(std::move(sets));
    for (Satellite& s : cat.sats) s.beacon_mhz = 145;
    return cat;
}

// The plus-sign icons as start-up builds them.
inline void build_test_icons(Program& p) {
    Pc scratch;
    build_icons(scratch, p.screens.tracking.icons);
}

// A map file: header with byte count n, then the given bytes.
// A screen row as the screen holds it: padded with blanks to 80 columns.
inline std::string padded(std::string s) {
    s.resize(80, ' ');
    return s;
}

inline std::string map_file_bytes(const std::string& body, size_t n) {
    std::string f = {char(0xFD), 0, char(0xB8), 0, 0, char(n & 0xFF), char(n >> 8)};
    return f + body;
}

struct TrackingFixture {
    FakeFiles files;
    std::unique_ptr<Frontend> frontend;
    std::unique_ptr<Program> prog = std::make_unique<Program>();
    Program& p = *prog;
    TrackingState& t = p.screens.tracking;

    // Three satellites, a station at 77 W 39 N, the clock at 01-20-2018
    // 12:00:00 moving by step_seconds per tracking reading, a blank map.
    explicit TrackingFixture(int sats = 3, int step_seconds = 1) {
        const SatElements all[] = {kIss, kAo7, kHst};
        std::vector<ElementSet> sets;
        for (int i = 0; i < sats; ++i) sets.push_back(element_set(all[i]));
        p.data.cat = make_catalogue(std::move(sets));
        for (Satellite& s : p.data.cat.sats) s.beacon_mhz = 145;
        p.data.station.station_id = "W3ZRP";
        p.data.station.station_location = "Greenbelt, MD";
        p.data.station.west_longitude = 77.0f;
        p.data.station.latitude = 39.0f;
        p.data.station.height_m = 50;
        p.data.station.utc_correction = 0;
        p.data.station_title = "W3ZRP Greenbelt, MD";
        p.data.site = make_classic_station(p.data.station);
        build_test_icons(p);
        p.dev.pc.clock.fixed = true;
        p.dev.pc.clock.set = {2018, 1, 20, 12, 0, 0};
        p.dev.pc.clock.step_seconds = step_seconds;
        files.map = map_file_bytes(std::string(16384, '\0'), 16384);
        p.files = &files;
    }

    // What the tracking screens are handed.
    TrackingScreen screen() { return p.tracking_screen(); }

    void keys(const std::string& notation) {
        frontend = make_scripted_frontend(notation);
        p.dev.pc.frontend = frontend.get();
    }

    std::string row(int r) const { return screen_row(p.dev.pc, r); }
};

// The set pixels of a rectangle of the graphics screen.
using PixelSet = std::set<std::pair<int, int>>;
inline PixelSet pixels_in(const Pc& pc, int x1, int y1, int x2, int y2) {
    PixelSet s;
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x)
            if (get_pixel(pc, x, y)) s.insert({x, y});
    return s;
}

// The pixels of a plus sign centred on (cx, cy) with arms of the given length.
inline PixelSet plus_sign(int cx, int cy, int arm_x, int arm_y) {
    PixelSet s;
    for (int dx = -arm_x; dx <= arm_x; ++dx) s.insert({cx + dx, cy});
    for (int dy = -arm_y; dy <= arm_y; ++dy) s.insert({cx, cy + dy});
    return s;
}
inline PixelSet icon_at(int cx, int cy) { return plus_sign(cx, cy, 4, 2); }
inline PixelSet trail_at(int cx, int cy) { return plus_sign(cx, cy, 1, 1); }

inline PixelSet xor_of(const PixelSet& a, const PixelSet& b) {
    PixelSet r;
    for (const auto& q : a)
        if (!b.count(q)) r.insert(q);
    for (const auto& q : b)
        if (!a.count(q)) r.insert(q);
    return r;
}
inline PixelSet or_of(PixelSet a, const PixelSet& b) {
    a.insert(b.begin(), b.end());
    return a;
}

}  // namespace zorp::test
