// One propagation per time: the pass engine's points, `look`'s angles (the
// state's Earth-fixed part through look_angles) and Propagator::look (the
// link's) are the same bits for the same satellite, station and time, and
// state() and fixed_at() give one Earth-fixed state.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/passes.h"
#include "formats/classic_elements.h"
#include "real_sets.h"

namespace zorp {
namespace {

std::vector<ElementSet> real_sets() {
    std::string text;
    for (const auto& s : test::kRealSets) text += std::string("SAT\n") + s[0] + "\n" + s[1] + "\n";
    return read_elements_text(text, "ZORP.TLE").sets;
}

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }
bool same_bits(const Vec3& a, const Vec3& b) { return same_bits(a.x, b.x) && same_bits(a.y, b.y) && same_bits(a.z, b.z); }

// Every rise, culmination and set of two days over two stations, for the four
// real sets under SGP4 and the ISS under the classic model.
TEST(OnePropagation, PassPointsAreTheAnglesLookGives) {
    const std::vector<ElementSet> sets = real_sets();
    ASSERT_EQ(sets.size(), 4u);
    const Observer stations[] = {make_observer(48.15, 11.58, 520), make_observer(-33.9, 18.4, 10)};
    struct Case {
        ModelKind kind;
        size_t set;
    } cases[] = {{ModelKind::Sgp4, 0}, {ModelKind::Sgp4, 1}, {ModelKind::Sgp4, 2}, {ModelKind::Sgp4, 3},
                 {ModelKind::Classic, 0}};
    UtcTime from;
    ASSERT_TRUE(parse_iso8601("2018-01-21T00:00:00Z", from));
    PassWindow w;
    w.from = from;
    w.to = add_seconds(from, 2 * 86400);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(int(c.kind)) + " set " + std::to_string(c.set));
        const auto model = make_propagator(c.kind, sets[c.set]);
        const SatellitePasses found = find_passes(*model, stations, w, w.from, w.to);
        ASSERT_EQ(found.failed, ModelStatus::Ok);
        int points = 0;
        for (const Pass& p : found.passes) {
            const Observer& o = stations[p.station];
            for (const auto& [has, pt] : {std::pair{p.has_aos, p.aos}, std::pair{true, p.max}, std::pair{p.has_los, p.los}}) {
                if (!has) continue;
                ++points;
                SCOPED_TRACE(format_iso8601(pt.time, 6));
                // `look`: the state at the time, its Earth-fixed part seen from the station.
                const SatState s = model->state(pt.time);
                ASSERT_EQ(s.status, ModelStatus::Ok);
                const Topocentric look = look_angles(o, s.earth_fixed);
                EXPECT_TRUE(same_bits(look.azimuth_deg, pt.azimuth_deg)) << look.azimuth_deg << " " << pt.azimuth_deg;
                EXPECT_TRUE(same_bits(look.elevation_deg, pt.elevation_deg))
                    << look.elevation_deg << " " << pt.elevation_deg;
                // The link's: Propagator::look.
                const Sighting seen = model->look(pt.time, o);
                EXPECT_TRUE(same_bits(seen.look.azimuth_deg, pt.azimuth_deg));
                EXPECT_TRUE(same_bits(seen.look.elevation_deg, pt.elevation_deg));
                EXPECT_TRUE(same_bits(seen.look.range_rate_km_s, look.range_rate_km_s));
            }
        }
        // The geostationary set never rises or sets over these stations; the others do, often.
        if (c.set != 3) {
            EXPECT_GT(points, 6);
        }
    }
}

// state() and fixed_at() at odd microseconds on both sides of 1970 and of a
// midnight: the one Earth-fixed state, and the sidereal angle of gmst_iau82.
TEST(OnePropagation, StateAndFixedAtAreOneEarthFixedState) {
    const std::vector<ElementSet> sets = real_sets();
    const char* times[] = {"2018-01-20T23:59:59.999999Z", "2018-01-21T00:00:00.000001Z", "2018-01-25T13:14:15.161718Z",
                           "2017-12-31T12:00:00Z"};
    for (const ElementSet& e : sets) {
        for (ModelKind kind : {ModelKind::Sgp4, ModelKind::Classic}) {
            const auto model = make_propagator(kind, e);
            for (const char* text : times) {
                SCOPED_TRACE(text);
                UtcTime t;
                ASSERT_TRUE(parse_iso8601(text, t));
                const SatState s = model->state(t);
                const FixedState f = model->fixed_at(t);
                ASSERT_EQ(s.status, f.status);
                EXPECT_TRUE(same_bits(s.earth_fixed.position_km, f.earth_fixed.position_km));
                EXPECT_TRUE(same_bits(s.earth_fixed.velocity_km_s, f.earth_fixed.velocity_km_s));
                if (kind == ModelKind::Sgp4) {
                    EXPECT_TRUE(same_bits(s.sidereal_angle, gmst_iau82(t).angle));
                }
            }
        }
    }
}

// The one sidereal time: the angle agrees with the Julian-date form that the
// SGP4 model's epoch uses, its sine and cosine are those of the angle, and
// the rate is the angle's own change over a day (from 1957 to 9999).
TEST(OnePropagation, SiderealTimeAngleAndRate) {
    const char* times[] = {"1957-10-04T19:28:34Z", "2000-01-01T12:00:00Z", "2018-01-21T00:42:19.5Z",
                           "2060-01-21T00:41:00Z", "9999-12-31T23:58:00Z"};
    for (const char* text : times) {
        SCOPED_TRACE(text);
        UtcTime t;
        ASSERT_TRUE(parse_iso8601(text, t));
        const SiderealTime g = gmst_iau82(t);
        const JulianDate jd = julian_date(t);
        EXPECT_NEAR(std::remainder(g.angle - gmst_iau82(jd.whole, jd.fraction), 2 * 3.141592653589793), 0, 1e-11);
        EXPECT_GE(g.angle, 0);
        EXPECT_LT(g.angle, 2 * 3.141592653589793);
        EXPECT_NEAR(g.sin, std::sin(g.angle), 1e-15);
        EXPECT_NEAR(g.cos, std::cos(g.angle), 1e-15);
        // Over a day: one turn and the 0.0172 rad the sidereal day is shorter.
        const double beyond = std::remainder(gmst_iau82(add_seconds(t, 86400)).angle - g.angle, 2 * 3.141592653589793);
        EXPECT_NEAR((2 * 3.141592653589793 + beyond) / 86400, g.rate, 2e-16);
        EXPECT_NEAR(g.rate, 7.2921158e-5, 1e-11);
    }
}

}  // namespace
}  // namespace zorp
