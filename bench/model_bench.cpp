// One full evaluation of the orbit model (orbit state, observation, Doppler)
// and the day-number conversion.
#include <benchmark/benchmark.h>

#include "core/observe.h"
#include "core/sgp4.h"
#include "formats/tle.h"
#include "model/model.h"

namespace {

using namespace zorp;

struct Setup {
    Catalogue cat;
    StationGeometry g;
    Model m;
};

void set_up(Setup& s, double mean_motion, double eccentricity, double inclination) {
    Catalogue& c = s.cat;
    c.sat_count = 1;
    c.sat_name[1] = "BENCH";
    c.epoch_year[1] = 26;
    c.epoch_day[1] = 120.51234567;
    c.inclination[1] = inclination;
    c.raan[1] = 211.3;
    c.eccentricity[1] = eccentricity;
    c.arg_perigee[1] = 270.4;
    c.mean_anomaly[1] = 17.9;
    c.mean_motion[1] = mean_motion;
    c.epoch_orbit[1] = 12345;
    c.beacon_mhz[1] = 145;
    derive_station_geometry(s.g, 1.3f, 52.2f, 20);
}

void run_evaluations(benchmark::State& state, Setup& s) {
    double day = 121.0;
    for (auto _ : state) {
        day += 0.000731;  // a new time every iteration
        s.m.day_number = day;
        update_orbit_state(s.m, s.cat, 1);
        compute_observation(s.m, s.cat, s.g, 1);
        double hz = doppler_hz(s.m, s.cat, 1);
        benchmark::DoNotOptimize(hz);
        benchmark::DoNotOptimize(s.m.elevation);
        benchmark::DoNotOptimize(s.m.azimuth);
    }
}

void BM_EvaluateLowOrbit(benchmark::State& state) {
    Setup s;
    set_up(s, 14.2, 0.0011, 98.7);
    run_evaluations(state, s);
}
BENCHMARK(BM_EvaluateLowOrbit);

void BM_EvaluateEllipticalOrbit(benchmark::State& state) {
    Setup s;
    set_up(s, 2.05, 0.7, 63.4);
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

// Real sets of January 2018 (ISS, Molniya 2-14, GOES 16).
const char* const kSgp4Sets[][2] = {
    {"1 25544U 98067A   18020.89808844  .00002078  00000-0  38550-4 0  9992",
     "2 25544  51.6424  32.9776 0003646  28.7227  39.5332 15.54190080 95614"},
    {"1 08195U 75081A   18020.11717079  .00000613  00000-0  48520-3 0  9990",
     "2 08195  61.8340  64.8958 7506200 280.7056  10.1985  2.00802691310416"},
    {"1 41866U 16071A   18019.87773469 -.00000245  00000-0  00000-0 0  9992",
     "2 41866   0.0069 115.0916 0001074 269.6956 335.2025  1.00271237  4322"},
};

Sgp4Model sgp4_bench_model(int which) {
    ElementSet e;
    parse_tle_lines(kSgp4Sets[which][0], kSgp4Sets[which][1], e);
    return Sgp4Model(e);
}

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

void BM_Sgp4Observe(benchmark::State& state) {
    const Sgp4Model m = sgp4_bench_model(0);
    const Observer o = make_observer(52.2, 1.3, 20.0);
    // Over the ten days after the epoch (18020.898), as above.
    const UtcTime start{year_start(2018).us + int64_t(19.9 * 86400.0) * kMicrosPerSecond};
    UtcTime t = start;
    for (auto _ : state) {
        t.us += 82'200'000;  // 82.2 s
        if (t.us - start.us > 10 * kMicrosPerDay) t = start;
        const Observation ob = observe(m, o, t);
        benchmark::DoNotOptimize(ob.look);
    }
}
BENCHMARK(BM_Sgp4Observe);

}  // namespace
