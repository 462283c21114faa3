// The pass engine against a brute-force scan of the model's own elevation
// curve at 0.1 s: rises and sets within 1 s, the culmination's time within
// 2 s and its elevation within 0.01 degrees, no pass missed whose culmination
// lies 0.01 degrees or more above the minimum (grazing passes, high minimum
// elevations, eccentric and deep-space orbits), none made up.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/passes.h"
#include "formats/classic_elements.h"

namespace zorp {
namespace {

std::vector<ElementSet> sample_sets() {
    std::ifstream in(std::string(ZORP_SOURCE_DIR) + "/sample/ZORP.TLE", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return read_elements_text(ss.str(), "ZORP.TLE").sets;
}

const ElementSet& set_named(const std::vector<ElementSet>& sets, const std::string& name) {
    for (const ElementSet& e : sets)
        if (e.name.rfind(name, 0) == 0) return e;
    throw std::runtime_error("no set " + name);
}

struct RefPass {
    double aos = 0, los = 0, tmax = 0, emax = -90;
    bool has_aos = true, has_los = true;
};

// Every pass of the model's curve over [from - margin, to + margin], sampled
// every 0.1 s; rises and sets between the samples where the curve crosses.
std::vector<RefPass> brute_force(const Propagator& model, const Observer& o, UtcTime from,
                                 double seconds, double min_el) {
    std::vector<RefPass> out;
    const double step = 0.1;
    const long n = long(seconds / step);
    bool inside = false;
    RefPass cur;
    double prev_e = -90;
    for (long i = 0; i <= n; ++i) {
        const double t = double(i) * step;
        const FixedState s = model.fixed_at(add_seconds(from, t));
        if (s.status != ModelStatus::Ok) break;
        const double e = look_angles(o, s.earth_fixed).elevation_deg;
        const bool up = e >= min_el;
        if (up && !inside) {
            cur = RefPass{};
            cur.has_aos = i > 0;
            // Linear between the samples: well within the tenth of a second.
            cur.aos = i > 0 ? t - step * (e - min_el) / (e - prev_e) : t;
            inside = true;
        }
        if (up && e > cur.emax) {
            cur.emax = e;
            cur.tmax = t;
        }
        if (!up && inside) {
            cur.los = t - step * (min_el - e) / (prev_e - e);
            out.push_back(cur);
            inside = false;
        }
        prev_e = e;
    }
    if (inside) {
        cur.has_los = false;
        out.push_back(cur);
    }
    return out;
}

struct Case {
    const char* satellite;
    double lat, lon, alt_m;
    const char* from;
    double hours;
    double min_el;
};

void check_case(const std::vector<ElementSet>& sets, const Case& c, int* passes_checked) {
    SCOPED_TRACE(std::string(c.satellite) + " from " + std::to_string(c.lat) + "," +
                 std::to_string(c.lon) + " min " + std::to_string(c.min_el));
    const Sgp4Propagator model(set_named(sets, c.satellite));
    const Observer o = make_observer(c.lat, c.lon, c.alt_m);
    UtcTime from;
    ASSERT_TRUE(parse_iso8601(c.from, from));
    PassWindow w;
    w.from = from;
    w.to = add_seconds(from, c.hours * 3600);
    w.min_elevation_deg = c.min_el;
    w.search_beyond_s = 6 * 3600;
    const Observer stations[] = {o};
    // Cut into two chunks: the result is the same as one.
    const UtcTime mid = add_seconds(from, c.hours * 1800);
    SatellitePasses got = find_passes(model, stations, w, w.from, mid);
    const SatellitePasses second = find_passes(model, stations, w, mid, w.to);
    got.passes.insert(got.passes.end(), second.passes.begin(), second.passes.end());

    // The reference over the window and the search beyond it.
    const UtcTime ref_from = add_seconds(from, -w.search_beyond_s);
    const std::vector<RefPass> ref =
        brute_force(model, o, ref_from, c.hours * 3600 + 2 * w.search_beyond_s, c.min_el);
    const double window_end = c.hours * 3600 + w.search_beyond_s;  // in the reference's seconds
    const auto ref_time = [&](UtcTime t) { return seconds_between(ref_from, t); };

    std::vector<bool> matched(got.passes.size(), false);
    for (const RefPass& r : ref) {
        // Passes that overlap the window.
        if (r.has_los && r.los < w.search_beyond_s) continue;
        if (r.aos >= window_end) continue;
        const bool must = r.emax >= c.min_el + 0.01;
        bool found = false;
        for (size_t i = 0; i < got.passes.size(); ++i) {
            const Pass& p = got.passes[i];
            if (p.has_aos != r.has_aos) continue;
            if (p.has_aos && std::fabs(ref_time(p.aos.time) - r.aos) > 1.0) continue;
            matched[i] = true;
            found = true;
            if (r.has_los) {
                EXPECT_TRUE(p.has_los);
                EXPECT_NEAR(ref_time(p.los.time), r.los, 1.0);
            }
            if (r.has_aos && r.has_los) {
                EXPECT_NEAR(ref_time(p.max.time), r.tmax, 2.0);
                EXPECT_NEAR(p.max.elevation_deg, r.emax, 0.01);
            }
            ++*passes_checked;
            break;
        }
        if (must) {
            EXPECT_TRUE(found) << "missed the pass rising " << r.aos << " s, up to " << r.emax;
        }
    }
    for (size_t i = 0; i < got.passes.size(); ++i) {
        const Pass& p = got.passes[i];
        if (!matched[i] && p.max.elevation_deg >= c.min_el + 0.01)
            ADD_FAILURE() << "a pass that is not there, rising " << ref_time(p.aos.time) << " s";
    }
}

TEST(PassEngine, AgreesWithABruteForceScan) {
    const std::vector<ElementSet> sets = sample_sets();
    const Case cases[] = {
        {"ISS", 48.15, 11.58, 520, "2018-01-20T18:00:00Z", 12, 0},
        {"ISS", -33.9, 18.4, 10, "2018-01-21T00:00:00Z", 12, 10},
        {"NOAA 19", 78.2, 15.6, 0, "2018-01-20T00:00:00Z", 12, 0},      // many passes near the pole
        {"NOAA 19", 78.2, 15.6, 0, "2018-01-20T00:00:00Z", 12, 60},     // high minimum
        {"OSCAR 7", 0.0, -60.0, 0, "2018-01-21T00:00:00Z", 12, 5},
        {"MOLNIYA 2-14", 55.75, 37.6, 150, "2018-01-20T00:00:00Z", 30, 0},  // eccentric, deep space
        {"MOLNIYA 2-14", -40.0, 175.0, 0, "2018-01-20T00:00:00Z", 30, 10},
        // Culminating twice in one pass: 72.04 and 74.00 degrees about a dip to
        // 71.71; with the minimum above the dip, two passes.
        {"MOLNIYA 2-14", 60.0, -100.0, 0, "2018-01-20T00:00:00Z", 30, 0},
        {"MOLNIYA 2-14", 60.0, -100.0, 0, "2018-01-20T00:00:00Z", 30, 71.9},
        {"MOLNIYA 2-14", 40.0, -120.0, 0, "2018-01-20T00:00:00Z", 30, 47},
        {"MOLNIYA 2-14", 30.0, 90.0, 0, "2018-01-20T00:00:00Z", 30, 0},
        {"HST", 10.0, 100.0, 0, "2018-01-20T06:00:00Z", 12, 0},
        {"FOX-1B", 64.8, -147.7, 130, "2018-01-20T12:00:00Z", 12, 20},
        {"SAUDISAT", 35.7, 139.7, 40, "2018-01-21T00:00:00Z", 12, 0},
        {"GOES 16", -60.0, -75.0, 0, "2018-01-20T00:00:00Z", 30, 7},   // near the edge of its reach
        {"FENGYUN", 60.0, 150.0, 0, "2018-01-20T00:00:00Z", 30, 15},
    };
    int checked = 0;
    for (const Case& c : cases) check_case(sets, c, &checked);
    EXPECT_GT(checked, 30);
}

// Passes that only just reach the minimum: a minimum 0.02 degrees below a
// pass's culmination leaves a pass of a few seconds.
TEST(PassEngine, GrazingPasses) {
    const std::vector<ElementSet> sets = sample_sets();
    const Sgp4Propagator iss(set_named(sets, "ISS"));
    const Observer o = make_observer(48.15, 11.58, 520);
    UtcTime from;
    ASSERT_TRUE(parse_iso8601("2018-01-20T18:00:00Z", from));
    PassWindow w;
    w.from = from;
    w.to = add_seconds(from, 12 * 3600);
    w.min_elevation_deg = 0;
    const Observer stations[] = {o};
    const SatellitePasses all = find_passes(iss, stations, w, w.from, w.to);
    ASSERT_GE(all.passes.size(), 3u);
    int checked = 0;
    for (const Pass& p : all.passes) {
        for (const double below : {0.02, 0.011}) {
            Case c{"ISS", 48.15, 11.58, 520, "2018-01-20T18:00:00Z", 12, p.max.elevation_deg - below};
            int n = 0;
            check_case(sets, c, &n);
            checked += n;
        }
    }
    EXPECT_GT(checked, 5);
}

TEST(PassEngine, GeostationaryNeverSets) {
    const std::vector<ElementSet> sets = sample_sets();
    const Sgp4Propagator goes(set_named(sets, "GOES 16"));
    // GOES 16 near 75 W (89.5 W at the epoch drift): up all the time from the Americas.
    const Observer stations[] = {make_observer(38.9, -77.0, 50), make_observer(48.15, 11.58, 520)};
    UtcTime from;
    ASSERT_TRUE(parse_iso8601("2018-01-20T00:00:00Z", from));
    PassWindow w;
    w.from = from;
    w.to = add_seconds(from, 86400);
    const SatellitePasses r = find_passes(goes, stations, w, w.from, w.to);
    ASSERT_EQ(r.passes.size(), 1u);  // never up from Munich
    const Pass& p = r.passes[0];
    EXPECT_EQ(p.station, 0);
    EXPECT_FALSE(p.has_aos);
    EXPECT_FALSE(p.has_los);
    EXPECT_GT(p.max.elevation_deg, 30);
    EXPECT_GE(p.max.time, w.from);
    EXPECT_LE(p.max.time, w.to);
}

TEST(PassEngine, ChunksThreadsOfWorkAndStationsGiveTheSamePasses) {
    const std::vector<ElementSet> sets = sample_sets();
    const Sgp4Propagator noaa(set_named(sets, "NOAA 18"));
    const Observer a = make_observer(48.15, 11.58, 520), b = make_observer(-23.55, -46.63, 760);
    UtcTime from;
    ASSERT_TRUE(parse_iso8601("2018-01-20T00:00:00Z", from));
    PassWindow w;
    w.from = from;
    w.to = add_seconds(from, 3 * 86400);
    const Observer both[] = {a, b};
    const SatellitePasses whole = find_passes(noaa, both, w, w.from, w.to);
    std::vector<Pass> cut;
    for (int day = 0; day < 3; ++day) {
        const SatellitePasses part =
            find_passes(noaa, both, w, add_seconds(from, day * 86400.0), add_seconds(from, (day + 1) * 86400.0));
        cut.insert(cut.end(), part.passes.begin(), part.passes.end());
    }
    const auto key = [](const Pass& p) {
        return std::to_string(p.station) + " " + format_iso8601(p.aos.time, 3) + " " +
               format_iso8601(p.los.time, 3) + " " + std::to_string(p.max.elevation_deg);
    };
    std::vector<std::string> x, y;
    for (const Pass& p : whole.passes) x.push_back(key(p));
    for (const Pass& p : cut) y.push_back(key(p));
    std::sort(x.begin(), x.end());
    std::sort(y.begin(), y.end());
    EXPECT_EQ(x, y);
    // One station alone gives that station's passes.
    const Observer only_b[] = {b};
    const SatellitePasses single = find_passes(noaa, only_b, w, w.from, w.to);
    size_t of_b = 0;
    for (const Pass& p : whole.passes) of_b += p.station == 1;
    EXPECT_EQ(single.passes.size(), of_b);
}

TEST(PassEngine, ADecayingSatelliteStops) {
    ElementSet e;
    const std::vector<ElementSet> none;
    // The standard verification set 28872 decays 55 minutes after its epoch.
    ClassicElementFile f = read_elements_text(
        "SL-14 DEB\n1 28872U 05037B   05333.02012661  .25992681  00000-0  24476-3 0  1534\n"
        "2 28872  96.4736 157.9986 0303955 244.0492 110.6523 16.46015938 10708\n",
        "ZORP.TLE");
    const Sgp4Propagator model(f.sets.at(0));
    const Observer stations[] = {make_observer(0, 0, 0)};
    PassWindow w;
    w.from = add_seconds(year_start(2005), (333.02012661 - 1) * 86400);  // the epoch (before it the model fails too)
    w.to = add_seconds(w.from, 86400);
    const SatellitePasses r = find_passes(model, stations, w, w.from, w.to);
    EXPECT_EQ(r.failed, ModelStatus::Decayed);
    EXPECT_NEAR(seconds_between(w.from, r.failed_at), 55 * 60, 5 * 60);
}

TEST(PassEngine, VisibilityAtTheCulmination) {
    // A satellite over a dark station in sunlight, in the Earth's shadow, and by day.
    UtcTime midnight, noon;
    ASSERT_TRUE(parse_iso8601("2018-06-21T00:00:00Z", midnight));
    ASSERT_TRUE(parse_iso8601("2018-06-21T12:00:00Z", noon));
    const Observer greenwich = make_observer(51.48, 0, 0);
    // At midnight the Sun is below Greenwich's horizon; a satellite 7000 km
    // out towards the pole is in sunlight (northern summer), one straight
    // above the station's antipode is in the shadow.
    EXPECT_EQ(visibility_at(greenwich, Vec3{0, 0, 7000}, midnight), Visibility::Visible);
    EXPECT_EQ(visibility_at(greenwich, Vec3{-6800, 0, -500}, noon), Visibility::Eclipsed);
    EXPECT_EQ(visibility_at(greenwich, Vec3{0, 0, 7000}, noon), Visibility::Sunlit);
}

}  // namespace
}  // namespace zorp
