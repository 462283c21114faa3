// The batch propagation against the scalar model, on every instruction set
// built in that this processor runs: the 979-set catalogue of 2018 at times
// from before its epochs to years after them, the standard verification
// cases at their own times, and a few sets that end in the model's errors.
// The lanes must give the scalar model's numbers to the last bit.
#include "core/sgp4_batch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/observe.h"
#include "core/propagator.h"
#include "formats/element_reader.h"
#include "formats/tle.h"
#include "real_sets.h"

namespace zorp {
namespace {

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<ElementSet> catalogue() {
    const std::string text = read_file(std::string(ZORP_SOURCE_DIR) + "/tests/formats/fixtures/catalogue-2018.tle");
    return read_element_text(text, "catalogue-2018.tle").sets;
}

ElementSet set_of(const char* line1, const char* line2) {
    ElementSet e;
    EXPECT_TRUE(parse_tle_lines(line1, line2, e).ok);
    return e;
}

UtcTime at(int year, int month, int day, int hour, int minute, double second) {
    return utc_from_civil(CivilTime{year, month, day, hour, minute, second});
}

bool same(const Vec3& a, const Vec3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// The difference of two states, km (or km/s), largest component.
double worst(const StateVector& a, const StateVector& b) {
    double w = 0;
    for (auto [x, y] : {std::pair{a.position_km.x, b.position_km.x}, {a.position_km.y, b.position_km.y},
                        {a.position_km.z, b.position_km.z}, {a.velocity_km_s.x, b.velocity_km_s.x},
                        {a.velocity_km_s.y, b.velocity_km_s.y}, {a.velocity_km_s.z, b.velocity_km_s.z}})
        w = std::max(w, std::fabs(x - y));
    return w;
}

// A state from the batch against locate_state()'s: the same error, the same bits.
void expect_same(const Sgp4State& got, const Observation& want, const std::string& what) {
    ASSERT_EQ(got.error, want.error) << what;
    if (want.error != Sgp4Error::None) {
        EXPECT_TRUE(same(got.teme.position_km, Vec3{})) << what;
        return;
    }
    EXPECT_TRUE(same(got.teme.position_km, want.teme.position_km) && same(got.teme.velocity_km_s, want.teme.velocity_km_s) &&
                same(got.earth_fixed.position_km, want.earth_fixed.position_km) &&
                same(got.earth_fixed.velocity_km_s, want.earth_fixed.velocity_km_s))
        << what << ": TEME off by " << worst(got.teme, want.teme) << ", Earth-fixed by "
        << worst(got.earth_fixed, want.earth_fixed);
}

// Runs `check` once on every instruction set, each forced in turn, and
// says which ran.
template <class Check>
void on_every_target(Check check) {
    const std::vector<std::string> targets = sgp4_batch_targets();
    ASSERT_FALSE(targets.empty());
    for (const std::string& name : targets) {
        SCOPED_TRACE("instruction set " + name);
        ASSERT_TRUE(sgp4_batch_force_target(name));
        EXPECT_EQ(sgp4_batch_target(), name);
        check(name);
    }
    ASSERT_TRUE(sgp4_batch_force_target(""));
    EXPECT_EQ(sgp4_batch_target(), targets.front());
    EXPECT_FALSE(sgp4_batch_force_target("no such set"));
}

// The scalar model is the last resort: no lane of it is a vector lane.
bool is_scalar_target(const std::string& name) { return name == "EMU128" || name == "SCALAR"; }

TEST(Sgp4Batch, TheTargetsThisProcessorRuns) {
    const std::vector<std::string> targets = sgp4_batch_targets();
    std::string list;
    for (const std::string& t : targets) list += " " + t;
    std::printf("batch instruction sets here:%s (in use: %s)\n", list.c_str(), sgp4_batch_target().c_str());
    ASSERT_FALSE(targets.empty());
    EXPECT_TRUE(is_scalar_target(targets.back())) << list;
}

// The catalogue's every set at times from days before the epochs to three
// years after them (where many low orbits have decayed), as locate_state() gives
// them. The near-earth sets near their epochs nearly all run in lanes.
TEST(Sgp4Batch, TheCatalogueAgreesWithTheScalarModelToTheBit) {
    const std::vector<ElementSet> sets = catalogue();
    ASSERT_EQ(sets.size(), 979u);
    const Sgp4Batch batch(sets);
    size_t near = 0;
    for (size_t i = 0; i < batch.size(); ++i)
        near += !batch.model(i).deep_space() && batch.model(i).init_error() == Sgp4Error::None;
    EXPECT_EQ(batch.vector_sets(), near);
    EXPECT_GT(near, 800u);
    struct Time {
        UtcTime t;
        double lanes_at_least;  // of the near-earth sets, on a vector target
    };
    const Time times[] = {
        {at(2018, 1, 21, 0, 0, 0), 0.95},      {at(2018, 1, 14, 5, 17, 33.25), 0.95},
        {at(2018, 1, 28, 23, 59, 59.5), 0.90}, {at(2018, 6, 1, 12, 0, 0), 0.0},
        {at(2021, 3, 1, 0, 0, 0), 0.0},
    };
    std::vector<Sgp4State> out(batch.size());
    on_every_target([&](const std::string& target) {
        for (const Time& time : times) {
            const size_t from_lanes = batch.propagate(time.t, out);
            const std::string when = format_iso8601(time.t, 3);
            if (is_scalar_target(target)) {
                EXPECT_EQ(from_lanes, 0u);
            } else {
                EXPECT_GE(double(from_lanes), time.lanes_at_least * double(near)) << when;
            }
            for (size_t i = 0; i < batch.size(); ++i) {
                expect_same(out[i], locate_state(batch.model(i), time.t), sets[i].name + " at " + when);
                if (::testing::Test::HasFailure()) return;
            }
        }
    });
}

// The set with its epoch moved to t (the same elements then).
ElementSet with_epoch_at(ElementSet e, UtcTime t) {
    e.epoch_year = civil_from_utc(t).year;
    e.epoch_day = double(micros_of(t) - micros_of(year_start(e.epoch_year))) / double(kMicrosPerDay) + 1.0;
    return e;
}

// One set at many times, the sidereal angle formed in the lanes: the
// catalogue's sets over stretches of time at odd steps (the times do not
// fill whole vectors), as locate_state() gives them, and the propagator's
// fixed_states as its fixed_at. The stretches: a day and a week about the
// epochs; the turn of 1970 (microseconds below zero, the sidereal angle's
// turns below zero in every quarter) and a day of 2300 (a double no longer
// holds the microseconds), the sets' epochs moved there; and the last
// microseconds of a day and the first of the next (the day's fraction
// 1 - 1e-11 and 0) in 2018, at 1970-01-01 and in 2300.
TEST(Sgp4Batch, OneSetAtManyTimesAgreesWithTheScalarModel) {
    const std::vector<ElementSet> sets = catalogue();
    const auto us = [](int64_t n) { return std::chrono::microseconds(n); };
    struct Stretch {
        const char* what;
        UtcTime from;
        int64_t step_us;
        int count;
        bool move_epochs;
    };
    const Stretch stretches[] = {
        {"a day", at(2018, 1, 20, 0, 0, 0), 997'000'000, 87, false},
        {"a week", at(2018, 1, 17, 0, 0, 0), 6'047'999'999, 101, false},
        {"midnight", at(2018, 1, 21, 0, 0, 0) - us(3), 1, 7, false},
        {"the turn of 1970", at(1969, 12, 31, 0, 0, 0), 1'999'999'999, 90, true},
        {"1970-01-01T00:00:00", utc_from_micros(-3), 1, 7, true},
        {"a day of 2300", at(2300, 6, 15, 0, 0, 0), 997'000'001, 87, true},
        {"midnight of 2300", at(2300, 6, 16, 0, 0, 0) - us(3), 1, 7, true},
    };
    on_every_target([&](const std::string& target) {
        for (const Stretch& st : stretches) {
            SCOPED_TRACE(st.what);
            std::vector<UtcTime> grid;
            for (int k = 0; k < st.count; ++k) grid.push_back(st.from + us(st.step_us * k));
            ASSERT_NE(grid.size() % 8, 0u);
            std::vector<Sgp4State> out(grid.size());
            std::vector<FixedState> fixed(grid.size());
            size_t total = 0, lanes = 0;
            for (size_t i = 0; i < sets.size(); i += 7) {
                const ElementSet e = st.move_epochs ? with_epoch_at(sets[i], st.from) : sets[i];
                const Sgp4Model model(e);
                const size_t from_lanes = propagate_times(model, grid, out);
                total += grid.size();
                lanes += from_lanes;
                if (model.deep_space() || is_scalar_target(target)) {
                    EXPECT_EQ(from_lanes, 0u) << e.name;
                }
                const Sgp4Propagator propagator(e);
                propagator.fixed_states(grid, fixed);
                for (size_t k = 0; k < grid.size(); ++k) {
                    const std::string what = e.name + " at " + format_iso8601(grid[k], 6);
                    expect_same(out[k], locate_state(model, grid[k]), what);
                    const FixedState one = propagator.fixed_at(grid[k]);
                    ASSERT_EQ(fixed[k].status, one.status) << what;
                    ASSERT_STREQ(fixed[k].reason, one.reason) << what;
                    EXPECT_TRUE(same(fixed[k].earth_fixed.position_km, one.earth_fixed.position_km) &&
                                same(fixed[k].earth_fixed.velocity_km_s, one.earth_fixed.velocity_km_s))
                        << what << ": fixed_states off by " << worst(fixed[k].earth_fixed, one.earth_fixed);
                    if (::testing::Test::HasFailure()) return;
                }
            }
            if (!is_scalar_target(target)) {
                EXPECT_GT(lanes, total / 2);
            }
        }
    });
}

// A small batch of every kind: low orbits, a Molniya and a geostationary
// set (scalar), elements the model refuses, a set that decays, and times so
// far off that the numbers overflow.
TEST(Sgp4Batch, ErrorsAndDeepSpaceSetsAsTheScalarModelGivesThem) {
    std::vector<ElementSet> sets;
    for (const auto& lines : test::kRealSets) sets.push_back(set_of(lines[0], lines[1]));
    ElementSet refused = sets[0];
    refused.eccentricity = 1.2;
    sets.push_back(refused);
    // A low orbit of heavy drag: 280 km up, decayed within weeks.
    ElementSet low = sets[0];
    low.mean_motion = 16.2;
    low.bstar = 0.002;
    sets.push_back(low);
    const Sgp4Batch batch(sets);
    EXPECT_EQ(batch.vector_sets(), 3u);  // ISS, NOAA 19 and the low one
    struct Case {
        UtcTime t;
        Sgp4Error refused_set, low_set;
    };
    const Case cases[] = {
        {at(2018, 1, 21, 3, 0, 0), Sgp4Error::MeanEccentricity, Sgp4Error::None},
        {at(2018, 4, 1, 0, 0, 0), Sgp4Error::MeanEccentricity, Sgp4Error::MeanEccentricity},
        {at(2240, 1, 1, 0, 0, 0), Sgp4Error::MeanEccentricity, Sgp4Error::NumericRange},
    };
    std::vector<Sgp4State> out(batch.size());
    on_every_target([&](const std::string&) {
        for (const Case& c : cases) {
            batch.propagate(c.t, out);
            const std::string when = format_iso8601(c.t);
            EXPECT_EQ(out[4].error, c.refused_set) << when;
            EXPECT_EQ(out[5].error, c.low_set) << sgp4_error_text(out[5].error) << " at " << when;
            for (size_t i = 0; i < batch.size(); ++i)
                expect_same(out[i], locate_state(batch.model(i), c.t), "set " + std::to_string(i) + " at " + when);
        }
    });
    const Sgp4Batch empty(std::vector<Sgp4Model>{});
    EXPECT_EQ(empty.propagate(cases[0].t, {}), 0u);
}

// The propagator seam's many-moment form, as the pass engine would sample
// its grid: the same states, statuses and reasons as fixed_at one by one
// (on every instruction set),
// for a low orbit, a Molniya (scalar), a set that decays within the times
// and the classic model (its own default).
TEST(Sgp4Batch, ThePropagatorsFixedStatesAreFixedAtOneByOne) {
    ElementSet low = set_of(test::kRealSets[0][0], test::kRealSets[0][1]);
    low.mean_motion = 16.2;
    low.bstar = 0.002;
    std::vector<std::unique_ptr<Propagator>> models;
    models.push_back(make_propagator(ModelKind::Sgp4, set_of(test::kRealSets[1][0], test::kRealSets[1][1])));
    models.push_back(make_propagator(ModelKind::Sgp4, set_of(test::kRealSets[2][0], test::kRealSets[2][1])));
    models.push_back(make_propagator(ModelKind::Sgp4, low));
    models.push_back(make_propagator(ModelKind::Classic, set_of(test::kRealSets[0][0], test::kRealSets[0][1])));
    std::vector<UtcTime> times;
    for (UtcTime t = at(2018, 1, 21, 0, 0, 0); t < at(2018, 4, 1, 0, 0, 0); t += std::chrono::seconds(3571))
        times.push_back(t);
    std::vector<FixedState> out(times.size());
    on_every_target([&](const std::string&) {
        int failed = 0;
        for (const auto& m : models) {
            m->fixed_states(times, out);
            for (size_t k = 0; k < times.size(); ++k) {
                const FixedState one = m->fixed_at(times[k]);
                ASSERT_EQ(out[k].status, one.status) << format_iso8601(times[k]);
                ASSERT_STREQ(out[k].reason, one.reason);
                failed += one.status != ModelStatus::Ok;
                ASSERT_TRUE(same(out[k].earth_fixed.position_km, one.earth_fixed.position_km) &&
                            same(out[k].earth_fixed.velocity_km_s, one.earth_fixed.velocity_km_s))
                    << format_iso8601(times[k]) << " off by " << worst(out[k].earth_fixed, one.earth_fixed);
            }
        }
        EXPECT_GT(failed, 0);  // the low orbit's end
    });
}

// The standard verification cases (tests/core/fixtures) at the times of
// their run, as minutes since the epoch: every near-earth case runs in the
// lanes and gives the scalar model's numbers, the failing ones its errors.
TEST(Sgp4Batch, TheVerificationCasesAgreeWithTheScalarModel) {
    const std::string path = std::string(ZORP_SOURCE_DIR) + "/tests/core/fixtures/SGP4-VER.TLE";
    std::ifstream in(path);
    ASSERT_TRUE(in) << path << " not found";
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    struct Case {
        ElementSet set;
        std::vector<double> minutes;
    };
    std::vector<Case> cases;
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
        if (lines[i].rfind("1 ", 0) != 0 || lines[i + 1].rfind("2 ", 0) != 0) continue;
        Case c;
        EXPECT_TRUE(parse_tle_lines(lines[i].substr(0, 69), lines[i + 1].substr(0, 69), c.set).ok);
        double start = 0, stop = 0, step = 0;
        std::istringstream(lines[i + 1].substr(69)) >> start >> stop >> step;
        // The run's times: 0, then from the start by the step, the stop last.
        c.minutes.push_back(0.0);
        double t = start;
        if (std::fabs(t) > 1.0e-8) t -= step;
        while (t < stop) {
            t += step;
            if (t > stop) t = stop;
            c.minutes.push_back(t);
        }
        cases.push_back(c);
        ++i;
    }
    ASSERT_EQ(cases.size(), 33u);
    on_every_target([&](const std::string& target) {
        int near = 0, errors = 0;
        double worst_km = 0;
        for (const Case& c : cases) {
            const Sgp4Model model(c.set);
            std::vector<Sgp4State> out(c.minutes.size());
            const size_t from_lanes = propagate_minutes(model, c.minutes, out);
            const bool lanes = !model.deep_space() && model.init_error() == Sgp4Error::None;
            near += lanes;
            if (lanes && !is_scalar_target(target)) {
                EXPECT_GT(from_lanes, 0u) << c.set.catalog_number;
            }
            for (size_t k = 0; k < c.minutes.size(); ++k) {
                const Sgp4Result r = model.propagate(c.minutes[k]);
                const std::string what = std::to_string(c.set.catalog_number) + " at " + std::to_string(c.minutes[k]);
                ASSERT_EQ(out[k].error, r.error) << what;
                errors += r.error != Sgp4Error::None;
                const StateVector want{r.position_km, r.velocity_km_s};
                worst_km = std::max(worst_km, worst(out[k].teme, want));
                EXPECT_TRUE(same(out[k].teme.position_km, r.position_km) &&
                            same(out[k].teme.velocity_km_s, r.velocity_km_s))
                    << what << ": off by " << worst(out[k].teme, want);
                EXPECT_TRUE(same(out[k].earth_fixed.position_km, Vec3{}));
            }
        }
        EXPECT_EQ(near, 9);
        EXPECT_GT(errors, 0);
        EXPECT_EQ(worst_km, 0.0);
    });
}

}  // namespace
}  // namespace zorp
