// The stepping of a prediction report: which times are evaluated, which rows
// reach the minimum elevation, and where days and orbits change. The report
// screen prints from it; nothing here knows the printer or the screen.
#pragma once
#include <cstdint>
#include <vector>

#include "core/classic_clock.h"
#include "core/propagator.h"
#include "core/station.h"

namespace zorp {

struct PredictionPlan {
    double start_day_number = 0;  // on the satellite's scale (epoch-year step applied)
    double end_day_number = 0;    // likewise
    double step_days = 0;         // > 0
    double min_elevation = 0;     // degrees
};

// A step's time of the report, from its day number rounded to the second.
struct RowTime {
    int32_t whole_day = 0;
    int hour = 0, minute = 0, second = 0;
};
RowTime row_time(double day_number);

struct PredictionRow {
    bool page_header = false;  // a new day's page begins before this row
    bool orbit_line = false;   // an orbit line comes before this row
    double day_number = 0;
    RowTime time;
    float azimuth = 0, elevation = 0, ssp_lat = 0, ssp_west_lon = 0;
    double range_km = 0, height_km = 0;
    double range_rate = 0;  // km/s
    int32_t orbit_number = 0;
    int16_t phase = 0;
};

struct PredictionSteps {
    OrbitValues starting;  // the orbit values at the start
    std::vector<PredictionRow> rows;
    // When the model gave no state at a step: why, and when (no rows after it).
    ModelStatus stopped = ModelStatus::Ok;
    const char* stopped_reason = "";
    RowTime stopped_at;
};

// The rows of a report from a site; the range rate of each row is the one at
// its time (the model's own: for the classic model the symmetric difference
// half a second either side, for SGP4 the velocity along the line of sight).
PredictionSteps step_prediction(const Propagator& model, const ClassicStation& site,
                                const PredictionPlan& plan);

}  // namespace zorp
