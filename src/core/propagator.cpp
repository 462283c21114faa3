#include "core/propagator.h"

#include <algorithm>
#include <cmath>

#include "core/calendar.h"
#include "core/classic_constants.h"
#include "core/sgp4_batch.h"

namespace zorp {

void Propagator::fixed_states(std::span<const UtcTime> times, std::span<FixedState> out) const {
    for (size_t k = 0; k < times.size(); ++k) out[k] = fixed_at(times[k]);
}

const char* model_status_text(ModelStatus s) {
    switch (s) {
        case ModelStatus::Ok: return "";
        case ModelStatus::BadElements: return "bad elements";
        case ModelStatus::Decayed: return "decayed";
    }
    return "";
}

// ---- The classic model ------------------------------------------------------------

namespace {
// GM of the Earth in km^3/s^2 as the classic model has it (k_axis is GM in
// km^3 per (day / 2 pi)^2).
const double kClassicGm = k_axis * (two_pi / 86400) * (two_pi / 86400);
// The Earth's turn, rad/s, at the classic model's sidereal rate.
const double kClassicEarthRate = sidereal_rate * two_pi / 86400;
}  // namespace

ClassicPropagator::ClassicPropagator(const ClassicElements& el)
    : sat_(make_classic_satellite(el)),
      epoch_full_year_(full_year(el.epoch_year)),
      year_start_(year_start(epoch_full_year_)) {}

double ClassicPropagator::day_number_at(UtcTime t) const {
    return double((t - year_start_).count()) / double(kMicrosPerDay) + 1.0;
}

SatState ClassicPropagator::state(UtcTime t) const { return state_at_day_number(day_number_at(t)); }

FixedState ClassicPropagator::fixed_at(UtcTime t) const {
    const SatState s = state(t);
    return FixedState{s.status, s.reason, s.earth_fixed};
}

SatState ClassicPropagator::state_at_day_number(double day_number) const {
    SatState s;
    const OrbitState o = update_orbit_state(sat_, day_number);
    const PositionState p = satellite_position(sat_, o, day_number);
    s.mean = MeanOrbit{o.mean_anomaly_now, o.arg_perigee_now, o.raan_now, sat_.semi_major_axis, o.orbit_number};
    s.inertial_km = p.sat_inertial;
    s.sidereal_angle = p.sidereal_angle;
    s.earth_fixed.position_km = p.sat_earth_fixed;
    s.radius_km = p.sat_radius;
    // The Keplerian velocity in the orbit plane (the slow drifts of node and
    // perigee left out), then turned like the position.
    const double a = sat_.semi_major_axis;
    const double f = p.sat_radius > 0 ? std::sqrt(kClassicGm * a) / p.sat_radius : 0;
    const double vx = -f * p.sin_ecc, vy = f * sat_.sqrt_one_minus_e2 * p.cos_ecc;
    s.velocity_km_s = {vx * o.p_vec.x + vy * o.q_vec.x, vx * o.p_vec.y + vy * o.q_vec.y,
                       vx * o.p_vec.z + vy * o.q_vec.z};
    const double c = std::cos(p.sidereal_angle), sn = std::sin(p.sidereal_angle);
    const Vec3& v = s.velocity_km_s;
    const Vec3& r = p.sat_earth_fixed;
    s.earth_fixed.velocity_km_s = {v.x * c + v.y * sn + kClassicEarthRate * r.y,
                                   -v.x * sn + v.y * c - kClassicEarthRate * r.x, v.z};
    return s;
}

// ---- SGP4/SDP4 ---------------------------------------------------------------------

ModelStatus status_of(Sgp4Error e) {
    switch (e) {
        case Sgp4Error::None: return ModelStatus::Ok;
        case Sgp4Error::Decayed: return ModelStatus::Decayed;
        default: return ModelStatus::BadElements;
    }
}

Sgp4Propagator::Sgp4Propagator(const ElementSet& e)
    : model_(e),
      epoch_year_(e.epoch_year),
      rev_at_epoch_(e.rev_at_epoch),
      mean_anomaly_epoch_(deg_to_rad(e.mean_anomaly)),
      mean_motion_(e.mean_motion * two_pi / 1440.0),
      eccentricity_(e.eccentricity) {}

SatState Sgp4Propagator::state(UtcTime t) const {
    SatState s;
    Sgp4Mean mean;
    const Observation ob = locate_state(model_, t, mean);
    if (ob.error != Sgp4Error::None) {
        s.status = status_of(ob.error);
        s.reason = sgp4_error_text(ob.error);
        return s;
    }
    // The revolution number counted on from the epoch: the whole turns from
    // the mean motion, the fraction from the model's mean anomaly.
    const double m = mean.mean_anomaly;
    const double approx = mean_anomaly_epoch_ + mean_motion_ * model_.minutes_since_epoch(t);
    const double turns = std::nearbyint((approx - m) / two_pi);
    const double revs = (m + turns * two_pi) / two_pi;  // since the start of the epoch's revolution
    const double orbit = double(rev_at_epoch_) + std::floor(revs);
    s.mean.revolution = orbit >= -2147483648.0 && orbit <= 2147483647.0 ? int32_t(orbit) : 0;
    s.mean.mean_anomaly = m;
    s.mean.arg_perigee = rad_to_deg(mean.arg_perigee);
    s.mean.raan = rad_to_deg(mean.raan);
    s.mean.semi_major_axis = mean.semi_major_axis_km;
    s.inertial_km = ob.teme.position_km;
    s.velocity_km_s = ob.teme.velocity_km_s;
    s.sidereal_angle = ob.gmst_rad;
    s.earth_fixed = ob.earth_fixed;
    const Vec3& p = ob.teme.position_km;
    s.radius_km = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
    return s;
}

FixedState fixed_state_of(const Observation& ob) {
    if (ob.error != Sgp4Error::None) return FixedState{status_of(ob.error), sgp4_error_text(ob.error), {}};
    return FixedState{ModelStatus::Ok, "", ob.earth_fixed};
}

FixedState Sgp4Propagator::fixed_at(UtcTime t) const { return fixed_state_of(locate_state(model_, t)); }

void Sgp4Propagator::fixed_states(std::span<const UtcTime> times, std::span<FixedState> out) const {
    // Straight into the caller's states: the vector lanes' Earth-fixed rows,
    // no TEME state and no buffer between.
    propagate_times(model_, times, out);
}

std::unique_ptr<Propagator> make_propagator(ModelKind kind, const ElementSet& e) {
    if (kind == ModelKind::Sgp4) return std::make_unique<Sgp4Propagator>(e);
    return std::make_unique<ClassicPropagator>(e.classic);
}

}  // namespace zorp
