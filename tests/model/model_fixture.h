// Small element sets and stations for the model tests.
#pragma once
#include "model/model.h"

namespace zorp::test {

// Angles are in degrees, mean motion in revolutions per day. The epoch year has two digits: 26
// means 2026 and 98 means 1998.
struct Elements {
    double mean_motion = 14.2;
    double eccentricity = 0;
    double inclination = 98.7;
    double raan = 0;
    double arg_perigee = 0;
    double mean_anomaly = 0;
    int16_t epoch_year = 26;
    double epoch_day = 100.0;
    int32_t epoch_orbit = 1000;
    int32_t beacon_mhz = 145;
};

// Puts the elements into slot `sat` of the catalogue.
inline void set_satellite(Catalogue& cat, int sat, const Elements& e) {
    // The count only grows, so refilling a low slot keeps the higher ones in the catalogue.
    cat.sat_count = static_cast<int16_t>(sat > cat.sat_count ? sat : cat.sat_count);
    cat.sat_name[sat] = "TEST";
    cat.mean_motion[sat] = e.mean_motion;
    cat.eccentricity[sat] = e.eccentricity;
    cat.inclination[sat] = e.inclination;
    cat.raan[sat] = e.raan;
    cat.arg_perigee[sat] = e.arg_perigee;
    cat.mean_anomaly[sat] = e.mean_anomaly;
    cat.epoch_year[sat] = e.epoch_year;
    cat.epoch_day[sat] = e.epoch_day;
    cat.epoch_orbit[sat] = e.epoch_orbit;
    cat.beacon_mhz[sat] = e.beacon_mhz;
}

// One evaluation at `day_number`.
inline void evaluate(Model& m, Catalogue& cat, const StationGeometry& g, int sat,
                     double day_number) {
    // The day goes in first because update_orbit_state reads it from the model. Reusing one model
    // also carries the previous range and day into the next range rate.
    m.day_number = day_number;
    update_orbit_state(m, cat, sat);
    compute_observation(m, cat, g, sat);
}

}  // namespace zorp::test
