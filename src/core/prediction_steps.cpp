/*
 * Turns a time span into report rows by asking one clock, built over the propagator, for the view
 * from the site at each step. Each step's time is split into day and clock fields first, since the
 * day decides where pages break. A step without a model state ends the walk, and the rows gathered
 * before it are kept.
 */
#include "core/prediction_steps.h"

#include "core/classic_model.h"
#include "core/numbers.h"

namespace zorp {

RowTime row_time(double day_number) {
    // Rounding to whole seconds comes before the split, so a carry reaches minutes, hours and day
    // together. For example, -0.25 gives -21600 s, which becomes day -1 at 18:00:00.
    const long long t = static_cast<long long>(round_half_even(day_number * 86400));
    RowTime rt;
    long long day = t / 86400, sec = t % 86400;
    if (sec < 0) {  // a time before day number 0 still counts whole days downwards
        sec += 86400;
        --day;
    }
    rt.whole_day = int32_t(day);
    rt.hour = int(sec / 3600);
    rt.minute = int(sec % 3600 / 60);
    rt.second = int(sec % 60);
    return rt;
}

PredictionSteps step_prediction(const Propagator& propagator, const ClassicStation& site,
                                const PredictionPlan& plan) {
    PredictionSteps out;
    const ClassicClock model(propagator);
    const double d0 = plan.start_day_number;
    out.starting = model.orbit_values(d0);

    // Step k lies at d0 + k increments (no running sum, so no drift).
    int32_t last_day = -1;  // whole days may exceed 16 bits on long runs
    int32_t last_orbit = -1;
    // Counting from 1 leaves the start itself without a row.
    for (long long k = 1;; ++k) {
        const double d = d0 + double(k) * plan.step_days;
        const RowTime t = row_time(d);
        if (last_day != t.whole_day) {
            last_day = -1;
            last_orbit = -1;
        }
        const SkyView la = model.view(d, site);
        if (la.status != ModelStatus::Ok) {
            // The model gives no more: the report says why and ends.
            out.stopped = la.status;
            out.stopped_reason = la.reason;
            out.stopped_at = t;
            break;
        }
        const OrbitValues& orbit = la.orbit;
        if (double(la.elevation) >= plan.min_elevation) {
            PredictionRow row;
            row.page_header = last_day != t.whole_day;
            row.orbit_line = row.page_header || orbit.orbit_number != last_orbit;
            if (row.page_header) last_day = t.whole_day;
            last_orbit = orbit.orbit_number;
            row.day_number = d;
            row.time = t;
            row.azimuth = la.azimuth;
            row.elevation = la.elevation;
            row.ssp_lat = la.ssp_lat;
            row.ssp_west_lon = la.ssp_west_lon;
            row.range_km = la.range_km;
            row.height_km = la.height_km;
            row.range_rate = model.range_rate(d, site);
            row.orbit_number = orbit.orbit_number;
            row.phase = orbit.phase;
            out.rows.push_back(row);
        }
        // Tested after the row, so the first step at or past the end is still evaluated: from 10
        // to 11 by 0.3, the last is 11.2. The tolerance stops rounding from adding another step.
        if (!(d < plan.end_day_number - 1e-9)) break;
    }
    return out;
}

}  // namespace zorp
