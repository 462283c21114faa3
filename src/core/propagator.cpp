#include "core/propagator.h"

#include "core/calendar.h"

namespace zorp {

const char* model_status_text(ModelStatus s) {
    switch (s) {
        case ModelStatus::Ok: return "";
        case ModelStatus::BadElements: return "bad elements";
        case ModelStatus::Decayed: return "decayed";
    }
    return "";
}

OrbitValues orbit_values_of(const ClassicSatellite& sat, const OrbitState& o) {
    OrbitValues v;
    v.orbit_number = o.orbit_number;
    v.phase = o.phase;
    v.mean_anomaly = o.mean_anomaly_now;
    v.arg_perigee = o.arg_perigee_now;
    v.raan = o.raan_now;
    v.semi_major_axis = sat.semi_major_axis;
    return v;
}

ClassicPropagator::ClassicPropagator(const ClassicElements& el) : sat_(make_classic_satellite(el)) {}

int ClassicPropagator::epoch_full_year() const { return full_year(sat_.el.epoch_year); }

OrbitValues ClassicPropagator::orbit_values(double day_number) const {
    return orbit_values_of(sat_, update_orbit_state(sat_, day_number));
}

SatState ClassicPropagator::state(double day_number) const {
    SatState s;
    const OrbitState o = update_orbit_state(sat_, day_number);
    const PositionState p = satellite_position(sat_, o, day_number);
    s.orbit = orbit_values_of(sat_, o);
    s.inertial_km = p.sat_inertial;
    s.sidereal_angle = p.sidereal_angle;
    s.earth_fixed_km = p.sat_earth_fixed;
    s.radius_km = p.sat_radius;
    return s;
}

}  // namespace zorp
