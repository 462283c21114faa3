// The classic model gives exactly the doubles and floats it always gave: for
// every satellite of the sample and of the report sessions, 3000 evaluations
// from 1000 steps of 0.0137 days before its epoch on are hashed bit for bit
// (orbit values, positions, look angles, the range rate against the previous
// evaluation, the Doppler shift at 145 MHz) and compared with the hashes the
// model gave before it was reshaped into values in, values out (how the
// hashes were made and checked: tests/core/README.md). A dozen of those
// evaluations are also compared value by value and printed as a table, so a
// changed hash says what changed.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "core/classic_model.h"
#include "formats/classic_elements.h"
#include "formats/station_file.h"

namespace zorp {
namespace {

struct Hash {
    uint64_t h = 1469598103934665603ull;  // FNV-1a
    void add(uint64_t v) {
        for (int i = 0; i < 8; ++i) {
            h ^= (v >> (8 * i)) & 0xff;
            h *= 1099511628211ull;
        }
    }
    void d(double x) { add(std::bit_cast<uint64_t>(x)); }
    void f(float x) { add(std::bit_cast<uint32_t>(x)); }
    void i(int64_t x) { add(uint64_t(x)); }
};

std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

struct Expected {
    const char* folder;
    int sat;
    uint64_t hash;
};

constexpr Expected kExpected[] = {
    {"sample", 1, 0x82c7bc75ab8ff9e3ull},  // ISS (ZARYA)
    {"sample", 2, 0xe8a9fd84dc439d7dull},  // OSCAR 7 (AO-7)
    {"sample", 3, 0x1aedeb433c0b75a6ull},  // UOSAT 2 (UO-11)
    {"sample", 4, 0x5b6a01131dc488f8ull},  // EYESAT-1 (AO-27)
    {"sample", 5, 0x623ae74ac0915f83ull},  // JAS-2 (FO-29)
    {"sample", 6, 0x26d9b66e59bc0fd7ull},  // SAUDISAT 1C (SO-50)
    {"sample", 7, 0xfa872c35ba2e9f9full},  // AO-85
    {"sample", 8, 0x9afcd935a15bba9dull},  // FOX-1B (AO-91)
    {"sample", 9, 0x6163aa565590e2e9ull},  // FOX-1D (AO-92)
    {"sample", 10, 0xf3798102ca2b8ad5ull},  // LILACSAT 2
    {"sample", 11, 0x03843b8c87305568ull},  // NOAA 15
    {"sample", 12, 0x6f1d2c16eaba118eull},  // NOAA 18
    {"sample", 13, 0x60f46e0dd7216ab1ull},  // NOAA 19
    {"sample", 14, 0xa20ceddf4ad5ce0eull},  // HST
    {"sample", 15, 0x3b5e9a9eb5c99bd7ull},  // MOLNIYA 2-14
    {"sample", 16, 0xba84d67d0a68cd8full},  // GOES 16
    {"sample", 17, 0x50c422995b7db574ull},  // FENGYUN 4A
    {"century", 1, 0x6dee79b723926f53ull},  // MIR
    {"edge_steps_session", 1, 0x1a0f9dd2d7e7456full},  // METOP-C
    {"edge_steps_session", 2, 0x3166675fec428f9aull},  // SENTINEL 6A
    {"epoch_step_2026", 1, 0x987e06cbaa585f71ull},  // METOP-C
    {"inquiries_pages_frequency", 1, 0x51b180c4ac0fb734ull},  // NOAA-11
    {"leo_noaa_1min", 1, 0x8f6f7a2b116ba8b4ull},  // NOAA-11
    {"midnight_pass", 1, 0xa7b96bbdbd31a300ull},  // COSMOS 2222
    {"multiday_year_end", 1, 0xed707b30a15eac4full},  // UO-14
    {"new_orbit_mid_pass", 1, 0x51b180c4ac0fb734ull},  // NOAA-11
    {"session_three_inquiries", 1, 0x8f6f7a2b116ba8b4ull},  // NOAA-11
    {"session_three_inquiries", 2, 0xf01ea6bda066834full},  // MIR
    {"session_three_inquiries", 3, 0x4c76fc43bff1260aull},  // UO-14
};

// Spot evaluations: satellite SAT of FOLDER at step K (epoch + K * 0.0137
// days), the values exactly as the model gave them before.
struct Spot {
    const char* folder;
    int sat, k;
    float az, el;
    double range_km, range_rate;
};

constexpr Spot kSpots[] = {
    {"sample", 1, -1000, 272.583282f, -17.6983051f, 4970.2690561068339, 0.0079918804420050643},
    {"sample", 1, 0, 251.452042f, 44.2453423f, 574.67455350446107, -6.4455437914186344},
    {"sample", 1, 1999, 130.289795f, -4.59041929f, 2886.3132876469103, -4.7265510643418063},
    {"sample", 2, 500, 216.865479f, -45.1230888f, 10897.365939399704, -1.8026699593967974},
    {"sample", 3, 1234, 273.046417f, -58.1779747f, 11547.712305319534, 4.4199722798274106},
    {"sample", 11, -77, 240.810242f, -36.2426262f, 8766.6051077691154, -2.8077985910229621},
    {"sample", 14, 42, 290.512787f, -43.7475395f, 9577.1510418715716, -2.7985968320684704},
    {"sample", 15, 0, 283.933472f, -40.6356926f, 13080.467068854627, 0.1558187527467019},
    {"sample", 15, 1500, 33.8620758f, 25.9993095f, 37603.758171114452, 1.3996294986634168},
    {"sample", 16, 700, 267.606842f, -6.4520421f, 42406.238788983101, -1.0804464854226027e-05},
    {"century", 1, 0, 148.821381f, -70.3009644f, 12430.153162988119, 4.2013575355073334},
    {"multiday_year_end", 1, 999, 238.127319f, -36.4321823f, 8774.5445973543901, 3.934712560077851},
};

struct SpotGot {
    float az = 0, el = 0;
    double range_km = 0, range_rate = 0;
    bool seen = false;
};

TEST(ClassicModelBits, EvaluationsAreBitIdentical) {
    SpotGot spots[std::size(kSpots)];
    std::map<std::string, std::string> folders;
    for (const Expected& e : kExpected) {
        const std::string name = e.folder;
        folders[name] = name == "sample" ? std::string(ZORP_SOURCE_DIR) + "/sample"
                                         : std::string(ZORP_SOURCE_DIR) + "/tests/app/golden/" + name;
    }
    std::map<std::string, std::map<int, uint64_t>> got;
    for (const auto& [name, dir] : folders) {
        const ClassicElementFile file = read_elements_text(slurp(dir + "/ZORP.TLE"), "ZORP.TLE");
        Station st;
        std::string warnings;
        parse_station_text(st, slurp(dir + "/ZORPGRND.DAT"), "ZORPGRND.DAT", warnings);
        const StationGeometry g = derive_station_geometry(st);
        // The range rate as the difference against the previous evaluation,
        // whichever satellite it was for (one memory for the folder).
        struct {
            double prev_day = 0, prev_range = 0;
            double update(double day, double range) {
                const double rate =
                    prev_day != day ? (range - prev_range) / ((day - prev_day) * 86400) : -900000000;
                prev_day = day;
                prev_range = range;
                return rate;
            }
        } memory;
        int n = 0;
        for (const ElementSet& set : file.sets) {
            const ClassicSatellite sat = make_classic_satellite(set.classic);
            Hash h;
            for (int k = -1000; k < 2000; ++k) {
                const double day = set.classic.epoch_day + k * 0.0137;
                const OrbitState o = update_orbit_state(sat, day);
                h.d(sat.semi_major_axis);
                h.i(o.orbit_number);
                h.i(o.phase);
                h.d(o.mean_anomaly_now);
                h.d(o.raan_now);
                h.d(o.arg_perigee_now);
                const PositionState p = satellite_position(sat, o, day);
                const LookAngles la = compute_look(p, g);
                const double range_rate = memory.update(day, la.range_km);
                h.d(p.sat_radius);
                h.d(p.sat_earth_fixed.x);
                h.d(p.sat_earth_fixed.y);
                h.d(p.sat_earth_fixed.z);
                h.d(p.sat_inertial.x);
                h.d(p.sidereal_angle);
                h.d(la.range_km);
                h.d(range_rate);
                h.f(la.elevation);
                h.f(la.azimuth);
                h.f(la.ssp_west_lon);
                h.f(la.ssp_lat);
                h.d(doppler_shift_hz(145 * 1e6, range_rate, light_speed));
                for (size_t i = 0; i < std::size(kSpots); ++i)
                    if (name == kSpots[i].folder && n + 1 == kSpots[i].sat && k == kSpots[i].k)
                        spots[i] = {la.azimuth, la.elevation, la.range_km, range_rate, true};
            }
            got[name][++n] = h.h;
        }
    }
    std::printf("%-26s %3s %5s %14s %14s %22s %22s\n", "folder", "sat", "step", "azimuth", "elevation",
                "range km", "range rate km/s");
    for (size_t i = 0; i < std::size(kSpots); ++i) {
        const Spot& x = kSpots[i];
        const SpotGot& g = spots[i];
        const bool same = g.seen && std::bit_cast<uint32_t>(g.az) == std::bit_cast<uint32_t>(x.az) &&
                          std::bit_cast<uint32_t>(g.el) == std::bit_cast<uint32_t>(x.el) &&
                          std::bit_cast<uint64_t>(g.range_km) == std::bit_cast<uint64_t>(x.range_km) &&
                          std::bit_cast<uint64_t>(g.range_rate) == std::bit_cast<uint64_t>(x.range_rate);
        std::printf("%-26s %3d %5d %14.9g %14.9g %22.17g %22.17g%s\n", x.folder, x.sat, x.k, g.az, g.el,
                    g.range_km, g.range_rate, same ? "" : "   CHANGED, was:");
        if (!same)
            std::printf("%-36s %14.9g %14.9g %22.17g %22.17g\n", "", x.az, x.el, x.range_km, x.range_rate);
        EXPECT_TRUE(same) << x.folder << " satellite " << x.sat << " step " << x.k;
    }
    for (const Expected& e : kExpected) {
        ASSERT_TRUE(got[e.folder].count(e.sat)) << e.folder << " " << e.sat;
        EXPECT_EQ(got[e.folder][e.sat], e.hash) << e.folder << " satellite " << e.sat;
    }
}

}  // namespace
}  // namespace zorp
