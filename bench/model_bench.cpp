// One full evaluation of the orbit model (orbit state, observation, Doppler)
// and the day-number conversion.
#include <benchmark/benchmark.h>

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
