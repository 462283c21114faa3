// One full evaluation of the classic orbit model (orbit state, observation,
// range rate, Doppler) and the day-number conversion.
#include <benchmark/benchmark.h>

#include "core/calendar.h"
#include "core/classic_model.h"

namespace {

using namespace zorp;

struct Setup {
    ClassicSatellite sat;
    StationGeometry g;
    double prev_day = 0, prev_range = 0;  // for a range rate over the last step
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
    return Setup{make_classic_satellite(c), derive_station_geometry(1.3f, 52.2f, 20), {}};
}

void run_evaluations(benchmark::State& state, Setup& s) {
    double day = 121.0;
    for (auto _ : state) {
        day += 0.000731;  // a new time every iteration
        const OrbitState o = update_orbit_state(s.sat, day);
        const PositionState p = satellite_position(s.sat, o, day);
        const LookAngles la = compute_look(p, s.g);
        const double range_rate = (la.range_km - s.prev_range) / ((day - s.prev_day) * 86400);
        s.prev_day = day;
        s.prev_range = la.range_km;
        const double hz = doppler_hz(145, range_rate);
        benchmark::DoNotOptimize(hz);
        benchmark::DoNotOptimize(la.elevation);
        benchmark::DoNotOptimize(la.azimuth);
        benchmark::DoNotOptimize(o.orbit_number);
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
