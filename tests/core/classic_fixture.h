// Small element sets for the classic model's tests.
#pragma once
#include "core/classic_model.h"

namespace zorp::test {

// The node, perigee and mean anomaly are left at their defaults. The epoch is day 100.0 of 2026,
// which tests also write as a plain 100.
inline ClassicElements elements(double mean_motion = 14.2, double eccentricity = 0,
                                double inclination = 98.7) {
    ClassicElements e;
    e.mean_motion = mean_motion;
    e.eccentricity = eccentricity;
    e.inclination = inclination;
    e.epoch_year = 26;
    e.epoch_day = 100.0;
    e.epoch_orbit = 1000;
    return e;
}

// The satellite is built anew on each call, so changed elements take effect at once.
inline ClassicObservation evaluate(const ClassicElements& e, const StationGeometry& g,
                                   double day_number) {
    return evaluate_classic(make_classic_satellite(e), day_number, g);
}

}  // namespace zorp::test
