// One full evaluation of the classic orbit model as the classic screens make
// it through the Propagator seam and its ClassicClock (the view, the
// symmetric-difference range rate, the Doppler shift), the day-number
// conversion, and the SGP4/SDP4 model and observation geometry.
#include <benchmark/benchmark.h>

#include "core/calendar.h"
#include "core/classic_clock.h"
#include "core/classic_model.h"
#include "core/observe.h"
#include "core/propagator.h"
#include "core/sgp4.h"
#include "core/sgp4_batch.h"
#include "formats/element_reader.h"

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace zorp;

struct Setup {
    ClassicPropagator model;
    ClassicStation station;
};

Setup set_up(double mean_motion, double eccentricity, double inclination) {
    ClassicElements c;
    c.epoch_year = 26;
    c.epoch_day = 120.51234567;
    c.inclination = inclination;
    c.raan = 211.3;
    c.eccentricity = eccentricity;
    c.arg_perigee = 270.4;
    c.mean_anomaly = 17.9;
    c.mean_motion = mean_motion;
    c.epoch_orbit = 12345;
    Station st;
    st.west_longitude = 1.3f;
    st.latitude = 52.2f;
    st.height_m = 20;
    return Setup{ClassicPropagator(c), make_classic_station(st)};
}

// What a prediction report row costs: the view (orbit state, position, look
// angles) and the range rate by the symmetric difference half a second
// either side, then the Doppler shift.
void run_evaluations(benchmark::State& state, Setup& s) {
    const ClassicClock clock(s.model);
    double day = 121.0;
    for (auto _ : state) {
        day += 0.000731;  // a new time every iteration
        const SkyView v = clock.view(day, s.station);
        const double hz = doppler_shift_hz(145 * 1e6, clock.range_rate(day, s.station), light_speed);
        benchmark::DoNotOptimize(hz);
        benchmark::DoNotOptimize(v.elevation);
        benchmark::DoNotOptimize(v.azimuth);
        benchmark::DoNotOptimize(v.orbit.orbit_number);
    }
}

void BM_EvaluateLowOrbit(benchmark::State& state) {
    Setup s = set_up(14.2, 0.0011, 98.7);
    run_evaluations(state, s);
}
BENCHMARK(BM_EvaluateLowOrbit);

void BM_EvaluateEllipticalOrbit(benchmark::State& state) {
    Setup s = set_up(2.05, 0.7, 63.4);
    run_evaluations(state, s);
}
BENCHMARK(BM_EvaluateEllipticalOrbit);

void BM_DayNumberOf(benchmark::State& state) {
    int16_t minute = 0;
    for (auto _ : state) {
        minute = static_cast<int16_t>((minute + 7) % 60);
        int16_t month = static_cast<int16_t>(1 + minute % 12);
        double d = day_number_of(26, month, 15, 13, minute, 42, 25);
        benchmark::DoNotOptimize(d);
        benchmark::ClobberMemory();
        benchmark::DoNotOptimize(minute);
    }
}
BENCHMARK(BM_DayNumberOf);

}  // namespace

// --- the SGP4/SDP4 model and the observation geometry

namespace {

using namespace zorp;

// Real sets of January 2018 (ISS, Molniya 2-14, GOES 16), their fields as the
// element lines give them.
struct Sgp4Set {
    int32_t number;
    double epoch_day, ndot, bstar, incl, raan, ecc, argp, ma, n;
};
constexpr Sgp4Set kSgp4Sets[] = {
    {25544, 20.89808844, 0.00002078, 0.38550e-4, 51.6424, 32.9776, 0.0003646, 28.7227, 39.5332, 15.54190080},
    {8195, 20.11717079, 0.00000613, 0.48520e-3, 61.8340, 64.8958, 0.7506200, 280.7056, 10.1985, 2.00802691},
    {41866, 19.87773469, -0.00000245, 0.0, 0.0069, 115.0916, 0.0001074, 269.6956, 335.2025, 1.00271237},
};

ElementSet sgp4_bench_set(int which) {
    const Sgp4Set& s = kSgp4Sets[which];
    ElementSet e;
    e.catalog_number = s.number;
    e.epoch_year = 2018;
    e.epoch_day = s.epoch_day;
    e.mean_motion_dot = s.ndot;
    e.bstar = s.bstar;
    e.inclination = s.incl;
    e.raan = s.raan;
    e.eccentricity = s.ecc;
    e.arg_perigee = s.argp;
    e.mean_anomaly = s.ma;
    e.mean_motion = s.n;
    e.has_full_elements = true;
    return e;
}

Sgp4Model sgp4_bench_model(int which) { return Sgp4Model(sgp4_bench_set(which)); }

// Times over the ten days after the epoch, a new one every iteration.
void run_propagations(benchmark::State& state, const Sgp4Model& m) {
    double t = 0.0;
    for (auto _ : state) {
        t += 1.37;
        if (t > 14400.0) t -= 14400.0;
        const Sgp4Result r = m.propagate(t);
        benchmark::DoNotOptimize(r);
    }
}

void BM_Sgp4NearEarth(benchmark::State& state) { run_propagations(state, sgp4_bench_model(0)); }
BENCHMARK(BM_Sgp4NearEarth);

// 0: Molniya (12 h resonance), 1: geostationary (24 h resonance).
void BM_Sdp4DeepSpace(benchmark::State& state) {
    run_propagations(state, sgp4_bench_model(state.range(0) == 0 ? 1 : 2));
}
BENCHMARK(BM_Sdp4DeepSpace)->Arg(0)->Arg(1);

// The 12 h resonant Molniya set over one day of look at 20 s, the day
// starting state.range(0) days after the epoch (35: within the first kept
// states; 2922: eight years out, where the integration takes thousands of
// steps if it runs from the epoch).
void BM_Sdp4ResonanceDay(benchmark::State& state) {
    const Sgp4Model m = sgp4_bench_model(1);
    const double start = double(state.range(0)) * 1440.0;
    double t = start;
    for (auto _ : state) {
        t += 20.0 / 60.0;
        if (t >= start + 1440.0) t = start;
        const Sgp4Result r = m.propagate(t);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_Sdp4ResonanceDay)->Arg(35)->Arg(2922);

// Observations of the ISS-like set from one station over the ten days after
// its epoch (18020.898), 82.2 s apart: `observe` gives one Topocentric.
template <class Observe>
void run_observations(benchmark::State& state, Observe observe_at) {
    const UtcTime start = year_start(2018) + std::chrono::seconds{int64_t(19.9 * 86400.0)};
    UtcTime t = start;
    for (auto _ : state) {
        t += std::chrono::microseconds{82'200'000};
        if (t - start > std::chrono::days{10}) t = start;
        const Topocentric look = observe_at(t);
        benchmark::DoNotOptimize(look);
    }
}

void BM_Sgp4Observe(benchmark::State& state) {
    const Sgp4Model m = sgp4_bench_model(0);
    const Observer o = make_observer(52.2, 1.3, 20.0);
    run_observations(state, [&](UtcTime t) { return observe(m, o, t).look; });
}
BENCHMARK(BM_Sgp4Observe);

// The same observation through the propagator seam: Propagator::look, what
// `look`, the rotator and radio link and the pass engine's rise, set and
// culmination points make (the Earth-fixed state at a UTC time, then the
// look angles).
void BM_Sgp4PropagatorLook(benchmark::State& state) {
    const Sgp4Propagator m(sgp4_bench_set(0));
    const Observer o = make_observer(52.2, 1.3, 20.0);
    run_observations(state, [&](UtcTime t) { return m.look(t, o).look; });
}
BENCHMARK(BM_Sgp4PropagatorLook);

// The pass engine's grid sample: the Earth-fixed state alone (fixed_at).
void BM_Sgp4PassSample(benchmark::State& state) {
    const Sgp4Propagator m(sgp4_bench_set(0));
    const UtcTime start = year_start(2018) + std::chrono::seconds{int64_t(19.9 * 86400.0)};
    UtcTime at = start;
    for (auto _ : state) {
        at += std::chrono::microseconds{82'200'000};
        if (at - start > std::chrono::days{10}) at = start;
        const FixedState s = m.fixed_at(at);
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(BM_Sgp4PassSample);

}  // namespace

// --- the batch propagation

namespace {

using namespace zorp;

// The near-earth sets of the 2018 catalogue (the deep-space ones run scalar).
std::vector<ElementSet> catalogue_near_earth() {
    std::ifstream in(std::string(ZORP_SOURCE_DIR) + "/tests/formats/fixtures/catalogue-2018.tle", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    std::vector<ElementSet> near;
    for (const ElementSet& e : read_element_text(text.str(), "catalogue-2018.tle").sets) {
        const Sgp4Model m(e);
        if (!m.deep_space() && m.init_error() == Sgp4Error::None) near.push_back(e);
    }
    return near;
}

// Every near-earth set of the catalogue at one time (TEME and Earth-fixed),
// a new time every iteration over the week after the epochs; per_set is the
// time of one set's propagation.
void run_batch(benchmark::State& state) {
    const std::vector<ElementSet> sets = catalogue_near_earth();
    if (sets.empty()) {
        state.SkipWithError("catalogue-2018.tle not found");
        return;
    }
    const Sgp4Batch batch(sets);
    std::vector<Sgp4State> out(batch.size());
    const UtcTime start = utc_from_civil(CivilTime{2018, 1, 20, 0, 0, 0});
    UtcTime t = start;
    size_t from_lanes = 0;
    for (auto _ : state) {
        t += std::chrono::microseconds(61'300'000);
        if (micros_of(t) - micros_of(start) > 7 * kMicrosPerDay) t = start;
        from_lanes += batch.propagate(t, out);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.counters["per_set"] = benchmark::Counter(double(batch.size()),
                                                   benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["sets"] = double(batch.size());
    state.counters["lanes_share"] = double(from_lanes) / (double(batch.size()) * double(state.iterations()));
    state.SetLabel(sgp4_batch_target());
}

void BM_Sgp4BatchNearEarth(benchmark::State& state) { run_batch(state); }
BENCHMARK(BM_Sgp4BatchNearEarth);

// One set (the ISS-like one) at many times, as a pass engine's grid: a day
// at 30 s, a day later every iteration; per_state is the time of one state.
void BM_Sgp4BatchTimes(benchmark::State& state) {
    const Sgp4Model m = sgp4_bench_model(0);
    std::vector<UtcTime> times(2880);
    std::vector<Sgp4State> out(times.size());
    const UtcTime start = utc_from_civil(CivilTime{2018, 1, 20, 0, 0, 0});
    int day = 0;
    for (auto _ : state) {
        for (size_t k = 0; k < times.size(); ++k)
            times[k] = utc_from_micros(micros_of(start) + day * kMicrosPerDay + int64_t(k) * 30 * kMicrosPerSecond);
        day = (day + 1) % 10;
        benchmark::DoNotOptimize(propagate_times(m, times, out));
        benchmark::ClobberMemory();
    }
    state.counters["per_state"] = benchmark::Counter(double(times.size()),
                                                     benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetLabel(sgp4_batch_target());
}
BENCHMARK(BM_Sgp4BatchTimes);

// The pass engine's grid: Sgp4Propagator::fixed_states (the Earth-fixed
// state alone) over a day at 30 s, a day later every iteration; per_state
// is the time of one state.
void BM_Sgp4PropagatorFixedStates(benchmark::State& state) {
    const Sgp4Propagator m(sgp4_bench_set(0));
    const UtcTime start = utc_from_civil(CivilTime{2018, 1, 20, 0, 0, 0});
    std::vector<std::vector<UtcTime>> days(10, std::vector<UtcTime>(2880));
    for (size_t d = 0; d < days.size(); ++d)
        for (size_t k = 0; k < days[d].size(); ++k)
            days[d][k] = utc_from_micros(micros_of(start) + int64_t(d) * kMicrosPerDay + int64_t(k) * 30 * kMicrosPerSecond);
    std::vector<FixedState> out(days[0].size());
    size_t day = 0;
    for (auto _ : state) {
        m.fixed_states(days[day], out);
        day = (day + 1) % days.size();
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.counters["per_state"] = benchmark::Counter(double(out.size()),
                                                     benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetLabel(sgp4_batch_target());
}
BENCHMARK(BM_Sgp4PropagatorFixedStates);

// The same on each instruction set this processor runs, by name (the last
// is the scalar model).
const int kBatchOnEachTarget = [] {
    for (const std::string& name : sgp4_batch_targets()) {
        benchmark::RegisterBenchmark(("BM_Sgp4BatchNearEarthOn/" + name).c_str(), [name](benchmark::State& state) {
            sgp4_batch_force_target(name);
            run_batch(state);
            sgp4_batch_force_target("");
        });
    }
    return 0;
}();

}  // namespace
