// The pass engine against a brute-force scan of the model's own elevation
// curve at 0.1 s: rises and sets within 1 s, the culmination's time within
// 2 s and its elevation within 0.01 degrees, no pass missed whose culmination
// lies 0.01 degrees or more above the minimum (grazing passes, high minimum
// elevations, eccentric and deep-space orbits), none made up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/passes.h"
#include "formats/classic_elements.h"
#include "formats/element_reader.h"

namespace zorp {
namespace {

std::string text_of(const std::string& path) {
    std::ifstream in(std::string(ZORP_SOURCE_DIR) + "/" + path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}
std::vector<ElementSet> sample_sets() { return read_elements_text(text_of("sample/ZORP.TLE"), "ZORP.TLE").sets; }
// The 979 sets of January 2018.
std::vector<ElementSet> catalogue_sets() {
    return read_element_text(text_of("tests/formats/fixtures/catalogue-2018.tle"), "catalogue-2018.tle").sets;
}

const ElementSet& set_named(const std::vector<ElementSet>& sets, const std::string& name) {
    for (const ElementSet& e : sets)
        if (e.name.rfind(name, 0) == 0) return e;
    throw std::runtime_error("no set " + name);
}

struct RefPass {
    double aos = 0, los = 0, tmax = 0, emax = -90;
    double margin = -90;  // the most it stands above the minimum there, degrees
    bool has_aos = true, has_los = true;
};

// Every pass of the model's curve over [from - margin, to + margin], sampled
// every `step` seconds (0.1 s; 1 s for the slow orbits of passes lasting
// days); rises and sets between the samples where the curve crosses the
// minimum (the mask's elevation at the satellite's azimuth, min_el a floor).
std::vector<RefPass> brute_force(const Propagator& model, const Observer& o, UtcTime from,
                                 double seconds, double min_el, double step = 0.1,
                                 const HorizonMask* mask = nullptr) {
    std::vector<RefPass> out;
    const long n = long(seconds / step);
    bool inside = false;
    RefPass cur;
    double prev_m = -180;
    for (long i = 0; i <= n; ++i) {
        const double t = double(i) * step;
        const FixedState s = model.fixed_at(add_seconds(from, t));
        if (s.status != ModelStatus::Ok) break;
        const Topocentric look = look_angles(o, s.earth_fixed);
        const double e = look.elevation_deg;
        const double m = e - std::max(min_el, mask ? mask->elevation_at(look.azimuth_deg) : min_el);
        const bool up = m >= 0;
        if (up && !inside) {
            cur = RefPass{};
            cur.has_aos = i > 0;
            // Linear between the samples: well within the tenth of a second.
            cur.aos = i > 0 ? t - step * m / (m - prev_m) : t;
            inside = true;
        }
        if (up && e > cur.emax) {
            cur.emax = e;
            cur.tmax = t;
        }
        if (up) cur.margin = std::max(cur.margin, m);
        if (!up && inside) {
            cur.los = t - step * prev_m / (prev_m - m);
            out.push_back(cur);
            inside = false;
        }
        prev_m = m;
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
    // How far beyond the window the engine and the reference search (0: as
    // far as the orbit needs), and the reference's step.
    double beyond_s = 6 * 3600;
    double scan_step = 0.1;
    const HorizonMask* mask = nullptr;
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
    w.search_beyond_s = c.beyond_s;
    if (c.mask) w.masks = std::span<const HorizonMask>(c.mask, 1);
    const double beyond = c.beyond_s > 0 ? c.beyond_s : pass_search_reach(model.mean_motion_rev_day());
    const Observer stations[] = {o};
    // Cut into two chunks: the result is the same as one.
    const UtcTime mid = add_seconds(from, c.hours * 1800);
    SatellitePasses got = find_passes(model, stations, w, w.from, mid);
    const SatellitePasses second = find_passes(model, stations, w, mid, w.to);
    got.passes.insert(got.passes.end(), second.passes.begin(), second.passes.end());

    // The reference over the window and the search beyond it.
    const UtcTime ref_from = add_seconds(from, -beyond);
    const std::vector<RefPass> ref =
        brute_force(model, o, ref_from, c.hours * 3600 + 2 * beyond, c.min_el, c.scan_step, c.mask);
    const double window_end = c.hours * 3600 + beyond;  // in the reference's seconds
    const auto ref_time = [&](UtcTime t) { return seconds_between(ref_from, t); };

    std::vector<bool> matched(got.passes.size(), false);
    for (const RefPass& r : ref) {
        // Passes that overlap the window.
        if (r.has_los && r.los < beyond) continue;
        if (r.aos >= window_end) continue;
        // (Behind a mask, a pass through a gap of it shorter than ten
        // seconds may be missed: the engine looks between the grid's samples
        // at points that many seconds apart.)
        const bool must = r.margin >= 0.01 && (!c.mask || !r.has_aos || !r.has_los || r.los - r.aos >= 10);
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
                // Highest at an end (where a mask cuts the pass while it
                // still climbs): as near as the scan's step shows it there.
                const bool at_end = r.tmax - r.aos < 2 * c.scan_step || r.los - r.tmax < 2 * c.scan_step;
                EXPECT_NEAR(p.max.elevation_deg, r.emax, at_end ? 0.05 : 0.01);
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
        const bool long_enough = !c.mask || !p.has_aos || !p.has_los || seconds_between(p.aos.time, p.los.time) >= 2;
        if (!matched[i] && p.max.elevation_deg >= c.min_el + 0.01 && long_enough)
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

// Passes longer than a day (the slow, eccentric orbits of CXO and INTEGRAL,
// periods of 2.6 days) and those of satellites that drift along the
// geostationary ring: each pass overlapping the window gets its own rise,
// set and culmination, however long before or after the window they lie.
TEST(PassEngine, LongPassesGetTheirRiseSetAndCulmination) {
    const std::vector<ElementSet> sets = catalogue_sets();
    const Case cases[] = {
        // Up at the window's start since two days before (rise 19 January,
        // culmination at 87 degrees then, set 21 January 03:01).
        {"CXO", 52.0, 4.4, 0, "2018-01-21T00:00:00Z", 24, 0, 0, 1},
        // Its second pass sets more than two days after a one-day window.
        {"INTEGRAL", 52.0, 4.4, 0, "2018-01-21T00:00:00Z", 24, 0, 0, 1},
        {"INTEGRAL", -33.9, 18.4, 10, "2018-01-22T00:00:00Z", 48, 10, 0, 1},
        {"CXO", -40.0, 175.0, 0, "2018-01-21T12:00:00Z", 6, 20, 0, 1},
    };
    int checked = 0;
    for (const Case& c : cases) check_case(sets, c, &checked);
    EXPECT_GE(checked, 5);
}

// A satellite that stays up: the work of a window grows in proportion to its
// length (each day's part does not follow the pass still up at its end to the
// end of the whole window again). The geostationary sets of the catalogue,
// seen from a station that has some of them up all the time and others
// rising and setting each day at the edge of its reach; the calls of the
// model counted for windows of 10, 20 and 40 days.
class CountingPropagator final : public Propagator {
public:
    explicit CountingPropagator(const ElementSet& e) : inner_(e) {}
    ModelKind kind() const override { return inner_.kind(); }
    SatState state(UtcTime t) const override { return inner_.state(t); }
    double mean_motion_rev_day() const override { return inner_.mean_motion_rev_day(); }
    double eccentricity() const override { return inner_.eccentricity(); }
    FixedState fixed_at(UtcTime t) const override {
        ++calls;
        return inner_.fixed_at(t);
    }
    // The grid's batches, counted apart (the model's own batch path).
    void fixed_states(std::span<const UtcTime> times, std::span<FixedState> out) const override {
        batched += long(times.size());
        inner_.fixed_states(times, out);
    }
    mutable long calls = 0;
    mutable long batched = 0;

private:
    Sgp4Propagator inner_;
};

TEST(PassEngine, WorkGrowsInProportionToTheWindow) {
    std::vector<ElementSet> geo;
    for (const ElementSet& e : catalogue_sets())
        if (e.mean_motion > 0.98 && e.mean_motion < 1.02) geo.push_back(e);
    ASSERT_GE(geo.size(), 10u);
    const Observer stations[] = {make_observer(38.9, -77.0, 50), make_observer(52.0, 4.4, 0),
                                 make_observer(70.0, 100.0, 0)};
    UtcTime from;
    ASSERT_TRUE(parse_iso8601("2018-01-21T00:00:00Z", from));
    const auto calls_for = [&](int days) {
        long calls = 0;
        for (const ElementSet& e : geo) {
            const CountingPropagator model(e);
            PassWindow w;
            w.from = from;
            w.to = add_seconds(from, days * 86400.0);
            for (int d = 0; d < days; ++d)
                find_passes(model, stations, w, add_seconds(from, d * 86400.0), add_seconds(from, (d + 1) * 86400.0));
            calls += model.calls + model.batched;
        }
        return double(calls);
    };
    const double c10 = calls_for(10), c20 = calls_for(20), c40 = calls_for(40);
    // The same work for each further day (a window twice as long costs twice
    // as much more; when each day follows to the window's end, four times).
    const double per_day_10_20 = (c20 - c10) / 10, per_day_20_40 = (c40 - c20) / 20;
    EXPECT_LT(per_day_20_40, 1.3 * per_day_10_20) << c10 << " " << c20 << " " << c40;
    // About one grid sample a day for each satellite, 72 a day for these orbits.
    EXPECT_LT(per_day_20_40, 3.0 * 72 * double(geo.size()));
}

// Each pass's rise, culmination and set are put on the model with a few
// propagations beyond the grid: Newton steps from the state's elevation and
// its rate, the culmination by the secant on the model's rates (about two
// each). The catalogue's near-earth sets over one station for a day, the
// calls outside the grid's batches counted per pass; the mean is held well
// under the twenty-odd of a bracketing search. (The deep-space sets' passes
// last hours to days and are followed on grid points made one by one, so
// their count says little about the refinement.)
TEST(PassEngine, RefinesEachPassWithFewPropagations) {
    const Observer stations[] = {make_observer(48.15, 11.58, 520)};
    UtcTime from;
    ASSERT_TRUE(parse_iso8601("2018-01-21T00:00:00Z", from));
    PassWindow w;
    w.from = from;
    w.to = add_seconds(from, 86400.0);
    long singles = 0, passes = 0;
    for (const ElementSet& e : catalogue_sets()) {
        if (e.mean_motion <= 1440.0 / 225.0) continue;
        const CountingPropagator model(e);
        const SatellitePasses p = find_passes(model, stations, w, w.from, w.to);
        if (p.failed != ModelStatus::Ok) continue;
        singles += model.calls;
        passes += long(p.passes.size());
    }
    ASSERT_GT(passes, 5000);
    const double per_pass = double(singles) / double(passes);
    std::printf("%ld passes, %.2f propagations a pass beyond the grid\n", passes, per_pass);
    EXPECT_LT(per_pass, 7.0);
}

HorizonMask mask_of(std::vector<MaskPoint> points) {
    std::string error;
    HorizonMask m = HorizonMask::from_points(std::move(points), error);
    EXPECT_TRUE(error.empty()) << error;
    return m;
}

// Passes above a horizon mask against the scan: rises and sets where the
// satellite crosses the mask, two passes where it goes behind a tree and
// comes out again.
TEST(PassEngine, HorizonMasksAgreeWithABruteForceScan) {
    const std::vector<ElementSet> sets = sample_sets();
    const HorizonMask flat = mask_of({{0, 10}});
    // A wall of 30 degrees from 100 to 170 east of north.
    const HorizonMask wall = mask_of({{90, 0}, {100, 30}, {170, 30}, {180, 0}});
    // 20 degrees all round but a notch down to 0 between 205 and 215.
    const HorizonMask notch = mask_of({{0, 20}, {200, 20}, {205, 0}, {215, 0}, {220, 20}});
    // A tree: a spike of 40 degrees at 155 (passes going behind it split in two).
    const HorizonMask tree = mask_of({{0, 0}, {145, 0}, {155, 40}, {165, 0}});
    // Trees across north: 25 degrees from 350 to 10.
    const HorizonMask north = mask_of({{340, 0}, {350, 25}, {10, 25}, {20, 0}});
    // Above anything the satellite reaches.
    const HorizonMask above = mask_of({{0, 89.9}});
    struct MaskCase {
        Case c;
        const HorizonMask* mask;
    };
    const MaskCase cases[] = {
        {{"ISS", 48.15, 11.58, 520, "2018-01-20T18:00:00Z", 24, 0}, &flat},
        {{"ISS", 48.15, 11.58, 520, "2018-01-20T18:00:00Z", 24, 0}, &wall},
        {{"ISS", 48.15, 11.58, 520, "2018-01-20T18:00:00Z", 24, 0}, &notch},
        {{"ISS", 48.15, 11.58, 520, "2018-01-20T18:00:00Z", 24, 5}, &notch},  // the floor under the notch
        {{"ISS", 48.15, 11.58, 520, "2018-01-20T18:00:00Z", 24, 0}, &tree},
        {{"ISS", 48.15, 11.58, 520, "2018-01-20T18:00:00Z", 24, 0}, &north},
        {{"NOAA 19", 78.2, 15.6, 0, "2018-01-20T00:00:00Z", 12, 0}, &tree},
        {{"NOAA 19", 78.2, 15.6, 0, "2018-01-20T00:00:00Z", 12, 0}, &north},
        {{"MOLNIYA 2-14", 55.75, 37.6, 150, "2018-01-20T00:00:00Z", 30, 0}, &wall},
        {{"MOLNIYA 2-14", 55.75, 37.6, 150, "2018-01-20T00:00:00Z", 30, 0}, &north},
        {{"ISS", 48.15, 11.58, 520, "2018-01-20T18:00:00Z", 24, 0}, &above},
        {{"GOES 16", 38.9, -77.0, 50, "2018-01-20T00:00:00Z", 12, 0}, &above},
    };
    int checked = 0;
    for (const MaskCase& m : cases) {
        Case c = m.c;
        c.mask = m.mask;
        SCOPED_TRACE(std::string("mask of ") + std::to_string(m.mask->points().size()) + " points");
        check_case(sets, c, &checked);
        if (m.mask == &above) {
            // Nothing at all (the scan finds nothing either).
            const Sgp4Propagator model(set_named(sets, c.satellite));
            const Observer stations[] = {make_observer(c.lat, c.lon, c.alt_m)};
            UtcTime from;
            ASSERT_TRUE(parse_iso8601(c.from, from));
            PassWindow w;
            w.from = from;
            w.to = add_seconds(from, c.hours * 3600);
            w.masks = std::span<const HorizonMask>(m.mask, 1);
            EXPECT_TRUE(find_passes(model, stations, w, w.from, w.to).passes.empty());
        }
    }
    EXPECT_GT(checked, 40);
}

// The mask's elevation between its points, around the circle.
TEST(HorizonMask, InterpolatesAroundTheCircle) {
    const HorizonMask north = mask_of({{350, 20}, {10, 40}, {90, 0}});
    struct {
        double az, el;
    } const table[] = {
        {350, 20}, {0, 30}, {360, 30}, {-10, 20}, {5, 35}, {10, 40}, {50, 20}, {90, 0},
        {220, 10}, {355, 25}, {710, 20},  // 710 = 350 + 360
    };
    for (const auto& row : table) EXPECT_NEAR(north.elevation_at(row.az), row.el, 1e-9) << row.az;
    EXPECT_EQ(north.lowest_deg(), 0);
    EXPECT_EQ(north.highest_deg(), 40);
    // One point: the same elevation all round; a step: two points at one azimuth.
    EXPECT_EQ(mask_of({{123, 7}}).elevation_at(300), 7);
    const HorizonMask step = mask_of({{0, 0}, {180, 0}, {180, 30}, {270, 30}});
    EXPECT_NEAR(step.elevation_at(179.999), 0, 1e-9);
    EXPECT_NEAR(step.elevation_at(180), 30, 1e-9);
    EXPECT_NEAR(step.elevation_at(315), 15, 1e-9);
    // Not a mask.
    std::string error;
    EXPECT_TRUE(HorizonMask::from_points({}, error).empty());
    EXPECT_FALSE(error.empty());
    for (const MaskPoint bad : {MaskPoint{-1, 0}, MaskPoint{361, 0}, MaskPoint{0, 91}, MaskPoint{0, NAN}}) {
        error.clear();
        EXPECT_TRUE(HorizonMask::from_points({bad}, error).empty());
        EXPECT_FALSE(error.empty());
    }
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

// A pass already up when the window starts and with no rise found before
// it (a satellite up all the searched span): its culmination is the highest
// point of the window's part of the pass, so it stands no lower than the
// satellite does at the window's start, nor at the window's end when it sets
// later or never. The catalogue's drifting geostationary sets over stations
// near the edges of their reach, where some set days after a week's window.
TEST(PassEngine, APassUpAllAlongCulminatesNoLowerThanItsEnds) {
    std::vector<ElementSet> geo;
    for (const ElementSet& e : catalogue_sets())
        if (e.mean_motion > 0.98 && e.mean_motion < 1.02) geo.push_back(e);
    ASSERT_GE(geo.size(), 10u);
    const Observer stations[] = {make_observer(-75, -114, 0), make_observer(-75, -57, 0), make_observer(75, 20, 0),
                                 make_observer(70, 100, 0), make_observer(38.9, -77.0, 50)};
    UtcTime from;
    ASSERT_TRUE(parse_iso8601("2018-01-21T00:00:00Z", from));
    PassWindow w;
    w.from = from;
    w.to = add_seconds(from, 7 * 86400.0);
    int up_all_along = 0, setting_later = 0;
    for (const ElementSet& e : geo) {
        const Sgp4Propagator model(e);
        const SatellitePasses r = find_passes(model, stations, w, w.from, w.to);
        for (const Pass& p : r.passes) {
            if (p.has_aos) continue;
            ++up_all_along;
            const Observer& o = stations[p.station];
            const auto elevation = [&](UtcTime t) { return look_angles(o, model.fixed_at(t).earth_fixed).elevation_deg; };
            const std::string what = e.name + " over station " + std::to_string(p.station);
            EXPECT_GE(p.max.time, w.from) << what;
            EXPECT_LE(p.max.time, w.to) << what;
            EXPECT_GE(p.max.elevation_deg, elevation(w.from) - 1e-6) << what;
            if (!p.has_los || p.los.time > w.to) {
                EXPECT_GE(p.max.elevation_deg, elevation(w.to) - 1e-6) << what;
            }
            setting_later += p.has_los && p.los.time > w.to;
        }
    }
    EXPECT_GE(up_all_along, 10);
    EXPECT_GE(setting_later, 1);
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

// However the window is cut, the same passes to the bit: grazing passes
// whose rise lies in a part's last step (seen only from the triple of
// samples about the part's end) and culminations just after a part's end
// (the curve's samples at the same times whichever part looks at them).
TEST(PassEngine, AnyCutOfTheWindowGivesTheSamePassesToTheBit) {
    const std::vector<ElementSet> sets = catalogue_sets();
    const Observer stations[] = {make_observer(75, -133, 0), make_observer(-75, 38, 0), make_observer(-55, 57, 0),
                                 make_observer(-75, 171, 0)};
    UtcTime from;
    ASSERT_TRUE(parse_iso8601("2018-01-21T00:00:00Z", from));
    PassWindow w;
    w.from = from;
    w.to = add_seconds(from, 86400);
    // FLOCK 3P-4, FLOCK 3P-86, H-2A R/B (grazing passes at 13:36), COSMOS 1953 (culminating at 13:38).
    for (const int number : {41965, 41985, 28932, 19210}) {
        const ElementSet* e = nullptr;
        for (const ElementSet& s : sets)
            if (s.catalog_number == number) e = &s;
        ASSERT_NE(e, nullptr);
        const Sgp4Propagator model(*e);
        const auto text = [](const std::vector<Pass>& passes) {
            std::vector<std::string> out;
            for (const Pass& p : passes) {
                char buf[200];
                std::snprintf(buf, sizeof buf, "%d %lld %lld %lld %.17g %.17g %.17g", p.station,
                              (long long)p.aos.time.time_since_epoch().count(), (long long)p.max.time.time_since_epoch().count(),
                              (long long)p.los.time.time_since_epoch().count(),
                              p.aos.azimuth_deg, p.max.elevation_deg, p.max.azimuth_deg);
                out.push_back(buf);
            }
            std::sort(out.begin(), out.end());
            return out;
        };
        const std::vector<std::string> whole = text(find_passes(model, stations, w, w.from, w.to).passes);
        EXPECT_GE(whole.size(), 10u);
        for (const double part : {49030.0, 1000.0, 3599.5}) {
            std::vector<Pass> cut;
            for (UtcTime c0 = w.from; c0 < w.to;) {
                const UtcTime c1 = std::min(w.to, add_seconds(c0, part));
                const SatellitePasses r = find_passes(model, stations, w, c0, c1);
                cut.insert(cut.end(), r.passes.begin(), r.passes.end());
                c0 = c1;
            }
            EXPECT_EQ(text(cut), whole) << number << " cut every " << part << " s";
        }
    }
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

// A pass's visibility comes from the Sun at whole hours and a line between
// (kept from one pass to the next): every pass of a catalogue's sample over
// three days and three stations (a chunk reaching back across midnight,
// passes days long) gets the category visibility_at gives for the model's
// own position at its culmination.
TEST(PassEngine, EachPassesVisibilityIsVisibilityAtItsCulmination) {
    const std::vector<ElementSet> sets = catalogue_sets();
    const Observer stations[] = {make_observer(48.15, 11.58, 520), make_observer(-33.9, 18.4, 10),
                                 make_observer(64.8, -147.7, 130)};
    UtcTime from;
    ASSERT_TRUE(parse_iso8601("2018-01-21T05:30:00Z", from));
    PassWindow w;
    w.from = from;
    w.to = add_seconds(from, 3 * 86400.0);
    PassScratch scratch;
    long passes = 0, kinds[3] = {0, 0, 0};
    for (size_t i = 0; i < sets.size(); i += 7) {
        const Sgp4Propagator model(sets[i]);
        SatellitePasses found;
        // In three chunks, one scratch for all (its Sun kept between them).
        for (int c = 0; c < 3; ++c) {
            const UtcTime t0 = add_seconds(from, c * 86400.0);
            find_passes(model, stations, w, t0, add_seconds(t0, 86400.0), scratch, found);
            for (const Pass& p : found.passes) {
                const FixedState s = model.fixed_at(p.max.time);
                ASSERT_EQ(s.status, ModelStatus::Ok);
                EXPECT_EQ(p.visibility, visibility_at(stations[p.station], s.earth_fixed.position_km, p.max.time))
                    << sets[i].name << " at " << format_iso8601(p.max.time, 3);
                ++passes;
                ++kinds[int(p.visibility)];
            }
        }
    }
    EXPECT_GT(passes, 3000);
    for (const long k : kinds) EXPECT_GT(k, 100);
}

// With many stations each sample looks only at the stations in the cells
// about it on the sphere; every station still gets to the bit the passes it
// gets alone (the one-by-one scan): stations at the poles, on both sides of
// the date line, high up, some behind a horizon mask, for low, polar,
// eccentric, medium and geostationary orbits.
TEST(PassEngine, ManyStationsGiveEachStationItsOwnPassesToTheBit) {
    const std::vector<ElementSet> sets = catalogue_sets();
    std::vector<const ElementSet*> chosen = {&set_named(sets, "NOAA 15"), &set_named(sets, "IRIDIUM 7 "),
                                             &set_named(sets, "MOLNIYA 1-S"), &set_named(sets, "GPS BIIR-2")};
    for (const ElementSet& e : sets)
        if (e.mean_motion > 0.99 && e.mean_motion < 1.01) {
            chosen.push_back(&e);
            break;
        }
    ASSERT_EQ(chosen.size(), 5u);
    std::vector<Observer> stations;
    for (const auto& [lat, lon] : std::vector<std::pair<double, double>>{
             {89.99, 0}, {-89.99, 120}, {0, 179.999}, {0, -179.999}, {66, 180}, {-45, -180}, {84, 175}, {-84, -5}})
        stations.push_back(make_observer(lat, lon, 0));
    uint32_t seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return double(seed >> 8) / double(1u << 24);
    };
    while (stations.size() < 40) stations.push_back(make_observer(next() * 180 - 90, next() * 360 - 180, next() * 4000));
    const HorizonMask wall = mask_of({{90, 0}, {100, 30}, {170, 30}, {180, 0}});
    UtcTime from;
    ASSERT_TRUE(parse_iso8601("2018-01-21T00:00:00Z", from));
    std::vector<HorizonMask> masks(stations.size());
    for (size_t st = 0; st < stations.size(); st += 7) masks[st] = wall;
    for (const double min_el : {0.0, 10.0}) {
        PassWindow w;
        w.from = from;
        w.to = add_seconds(from, 86400);
        w.min_elevation_deg = min_el;
        w.masks = masks;
        for (const ElementSet* e : chosen) {
            const Sgp4Propagator model(*e);
            const SatellitePasses all = find_passes(model, stations, w, w.from, w.to);
            size_t seen = 0;
            for (size_t st = 0; st < stations.size(); ++st) {
                PassWindow one = w;
                one.masks = std::span(&masks[st], 1);
                const SatellitePasses alone = find_passes(model, std::span(&stations[st], 1), one, w.from, w.to);
                std::vector<const Pass*> mine;
                for (const Pass& p : all.passes)
                    if (p.station == int(st)) mine.push_back(&p);
                ASSERT_EQ(mine.size(), alone.passes.size()) << e->name << " station " << st << " min " << min_el;
                for (size_t i = 0; i < mine.size(); ++i) {
                    const Pass& a = *mine[i];
                    const Pass& b = alone.passes[i];
                    const auto same = [](const PassPoint& x, const PassPoint& y) {
                        return x.time == y.time && x.azimuth_deg == y.azimuth_deg && x.elevation_deg == y.elevation_deg;
                    };
                    EXPECT_TRUE(a.has_aos == b.has_aos && a.has_los == b.has_los && same(a.aos, b.aos) &&
                                same(a.max, b.max) && same(a.los, b.los) && a.visibility == b.visibility)
                        << e->name << " station " << st << " pass " << i;
                }
                seen += mine.size();
            }
            // The stations see the satellite (the comparison is not empty).
            EXPECT_GT(seen, 10u) << e->name;
        }
    }
}

// A search in a used scratch room, into a used result, gives the passes of a
// new one to the bit: after more stations or fewer, other masks, another
// minimum, another orbit and a satellite that decays.
TEST(PassEngine, AUsedScratchGivesWhatANewOneGives) {
    const std::vector<ElementSet> sets = catalogue_sets();
    std::vector<const ElementSet*> chosen = {&set_named(sets, "NOAA 15"), &set_named(sets, "MOLNIYA 1-S"),
                                             &set_named(sets, "IRIDIUM 7 "), &set_named(sets, "GPS BIIR-2")};
    for (const ElementSet& e : sets)
        if (e.catalog_number == 41484) chosen.push_back(&e);  // FLOCK 2E-2, decays on the 26th
    ASSERT_EQ(chosen.size(), 5u);
    std::vector<Observer> many;
    uint32_t seed = 777;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return double(seed >> 8) / double(1u << 24);
    };
    while (many.size() < 60) many.push_back(make_observer(next() * 180 - 90, next() * 360 - 180, next() * 3000));
    const std::vector<Observer> few(many.begin(), many.begin() + 2);
    // Another network, of as many stations (the scratch's station cells
    // are made again for it).
    std::vector<Observer> others;
    while (others.size() < many.size()) others.push_back(make_observer(next() * 180 - 90, next() * 360 - 180, 0));
    const HorizonMask wall = mask_of({{90, 0}, {100, 30}, {170, 30}, {180, 0}});
    std::vector<HorizonMask> masks(many.size());
    for (size_t st = 0; st < many.size(); st += 5) masks[st] = wall;
    UtcTime from;
    ASSERT_TRUE(parse_iso8601("2018-01-21T00:00:00Z", from));
    const auto text = [](const SatellitePasses& r) {
        std::string out = std::to_string(int(r.failed)) + " " + std::to_string(r.failed_at.time_since_epoch().count());
        for (const Pass& p : r.passes) {
            char buf[240];
            std::snprintf(buf, sizeof buf, "\n%d %d%d %lld %lld %lld %.17g %.17g %.17g %.17g %d", p.station,
                          int(p.has_aos), int(p.has_los), (long long)p.aos.time.time_since_epoch().count(),
                          (long long)p.max.time.time_since_epoch().count(),
                          (long long)p.los.time.time_since_epoch().count(), p.aos.azimuth_deg, p.max.elevation_deg,
                          p.max.azimuth_deg, p.los.azimuth_deg, int(p.visibility));
            out += buf;
        }
        return out;
    };
    PassScratch scratch;
    SatellitePasses used;
    size_t passes = 0;
    for (int round = 0; round < 2; ++round) {
        for (const ElementSet* e : chosen) {
            const Sgp4Propagator model(*e);
            for (const int which : {0, 1, 2, 0}) {
                PassWindow w;
                w.from = add_seconds(from, round * 3.5 * 86400);
                w.to = add_seconds(w.from, 2 * 86400);
                w.min_elevation_deg = round == 0 ? 0 : 10;
                const std::span<const Observer> stations =
                    which == 0 ? std::span<const Observer>(many) : which == 1 ? few : others;
                if (which == 0 && round == 1) w.masks = masks;
                const UtcTime mid = add_seconds(w.from, 86400);
                for (const auto& [c0, c1] : {std::pair{w.from, mid}, std::pair{mid, w.to}}) {
                    find_passes(model, stations, w, c0, c1, scratch, used);
                    const SatellitePasses fresh = find_passes(model, stations, w, c0, c1);
                    ASSERT_EQ(text(used), text(fresh)) << e->name << " round " << round << " stations " << which;
                    passes += fresh.passes.size();
                }
            }
        }
    }
    EXPECT_GT(passes, 1000u);
}
}  // namespace
}  // namespace zorp
