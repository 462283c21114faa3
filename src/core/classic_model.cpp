// Orbit propagation of the classic model: the element set moved to the model
// time, Kepler's equation, and the satellite's position in the inertial and
// Earth-fixed frames.
#include "core/classic_model.h"

#include <cmath>
#include <cstdint>

#include "core/calendar.h"
#include "core/classic_constants.h"

namespace zorp {

ClassicSatellite make_classic_satellite(const ClassicElements& el) {
    ClassicSatellite c;
    c.el = el;
    const double n = el.mean_motion;
    const double e = el.eccentricity;
    // One third held in single precision.
    c.semi_major_axis = std::pow(k_axis / (n * n), 0.3333333432674408);
    c.one_minus_e2 = 1 - e * e;
    c.sqrt_one_minus_e2 = std::sqrt(c.one_minus_e2);
    c.rev_at_epoch = el.mean_anomaly / 360 + el.epoch_orbit;
    // 9.95 held in single precision.
    c.drift_rate = std::pow(earth_radius / c.semi_major_axis, 3.5) /
                   (c.one_minus_e2 * c.one_minus_e2) * 9.949999809265137;
    const double incl_rad = deg_to_rad(el.inclination);
    c.sin_incl = std::sin(incl_rad);
    c.cos_incl = std::cos(incl_rad);
    c.perigee_drift_factor = 2.5 * c.cos_incl * c.cos_incl + (-0.5);
    c.year_start_angle = year_start_sidereal(static_cast<int16_t>(full_year(el.epoch_year)));
    return c;
}

OrbitState update_orbit_state(const ClassicSatellite& c, double day_number) {
    OrbitState s;
    const double n = c.el.mean_motion;
    const double t = day_number - c.el.epoch_day;

    // Revolution count, orbit number and phase.
    const double rev_number = t * n + c.rev_at_epoch;
    const double whole = std::floor(rev_number);
    double fraction;
    if (whole >= -2147483648.0 && whole <= 2147483647.0) {
        s.orbit_number = static_cast<int32_t>(whole);
        fraction = rev_number - s.orbit_number;
    } else {
        // A revolution count beyond 32 bits (absurd elements or times): the
        // orbit number stops at the end of the range, the phase still follows
        // the revolution.
        s.orbit_number = whole != whole ? 0 : (whole < 0 ? INT32_MIN : INT32_MAX);
        fraction = rev_number - whole;
    }
    s.rev_number = rev_number;
    const double phase = std::floor(fraction * 256);
    s.phase = (phase >= 0 && phase <= 255) ? static_cast<int16_t>(phase) : int16_t{0};
    s.mean_anomaly_now = fraction * two_pi;

    // Node and perigee moved by the drift since the epoch.
    const double cos_incl = c.cos_incl, sin_incl = c.sin_incl;
    const double raan_now = c.el.raan - t * c.drift_rate * cos_incl;
    const double arg_perigee_now = t * c.perigee_drift_factor * c.drift_rate + c.el.arg_perigee;
    s.raan_now = raan_now;
    s.arg_perigee_now = arg_perigee_now;
    const double raan_rad = deg_to_rad(raan_now);
    const double argp_rad = deg_to_rad(arg_perigee_now);
    const double sin_raan = std::sin(raan_rad);
    const double cos_raan = std::cos(raan_rad);
    const double sin_argp = std::sin(argp_rad);
    const double cos_argp = std::cos(argp_rad);
    s.sin_raan = sin_raan;
    s.cos_raan = cos_raan;
    s.sin_argp = sin_argp;
    s.cos_argp = cos_argp;

    s.p_vec.x = cos_argp * cos_raan - sin_argp * sin_raan * cos_incl;
    s.q_vec.x = -(sin_argp * cos_raan) - cos_argp * sin_raan * cos_incl;
    s.p_vec.y = cos_argp * sin_raan + sin_argp * cos_raan * cos_incl;
    s.q_vec.y = -(sin_argp * sin_raan) + cos_argp * cos_raan * cos_incl;
    s.p_vec.z = sin_argp * sin_incl;
    s.q_vec.z = cos_argp * sin_incl;
    return s;
}

PositionState satellite_position(const ClassicSatellite& c, const OrbitState& o, double day_number) {
    PositionState p;
    const double big_m = o.mean_anomaly_now;
    const double e = c.el.eccentricity;
    const double a = c.semi_major_axis;

    const double sin_m = std::sin(big_m);
    const double sin_2m = std::sin(2 * big_m);

    // Greenwich sidereal angle at the model time, from the epoch year's start.
    const double s = day_number * sidereal_rate + c.year_start_angle;
    const double theta = (s - std::floor(s)) * two_pi;
    p.sidereal_angle = theta;

    // Kepler's equation by Newton's method.
    double ecc = (sin_m * e + big_m) + (e * e * sin_2m) * 0.5;
    double sin_ecc, cos_ecc, denominator, error;
    int corrections = 0;
    for (;;) {
        sin_ecc = std::sin(ecc);
        cos_ecc = std::cos(ecc);
        denominator = 1 - e * cos_ecc;
        error = (ecc - e * sin_ecc) - big_m;
        // 1e-6 held in single precision.
        if (std::fabs(error) < 9.999999974752427e-07) break;
        if (corrections == max_kepler_corrections || denominator == 0) break;
        ecc = ecc - error / denominator;
        ++corrections;
    }
    p.kepler_corrections = corrections;
    p.ecc_anomaly = ecc;
    p.sin_ecc = sin_ecc;
    p.cos_ecc = cos_ecc;
    p.kepler_denominator = denominator;
    p.kepler_error = error;

    const double orbit_x = (cos_ecc - e) * a;
    const double orbit_y = a * c.sqrt_one_minus_e2 * sin_ecc;
    p.orbit_x = orbit_x;
    p.orbit_y = orbit_y;
    p.sat_radius = a * denominator;

    const double ix = orbit_x * o.p_vec.x + orbit_y * o.q_vec.x;
    const double iy = orbit_x * o.p_vec.y + orbit_y * o.q_vec.y;
    const double iz = orbit_x * o.p_vec.z + orbit_y * o.q_vec.z;
    p.sat_inertial = {ix, iy, iz};

    // Rotation into the Earth-fixed frame.
    const double cos_theta = std::cos(theta);
    const double sin_theta = std::sin(theta);
    p.sat_earth_fixed.x = ix * cos_theta + iy * sin_theta;
    p.sat_earth_fixed.y = -ix * sin_theta + iy * cos_theta;
    p.sat_earth_fixed.z = iz;
    return p;
}

ClassicObservation evaluate_classic(const ClassicSatellite& sat, double day_number,
                                    const StationGeometry& g) {
    ClassicObservation ob;
    ob.orbit = update_orbit_state(sat, day_number);
    ob.position = satellite_position(sat, ob.orbit, day_number);
    ob.look = compute_look(ob.position, g);
    return ob;
}

}  // namespace zorp
