// Orbit propagation: the element set moved to the model time, Kepler's
// equation, and the satellite's position in the inertial and Earth-fixed frames.
#include <bit>
#include <cmath>
#include <cstdint>

#include "model/model.h"

namespace zorp {
namespace {

bool same_bits(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

bool in_catalogue_range(int sat) { return sat >= 0 && sat <= Catalogue::N; }

// The values that depend only on the element set of `sat`, computed afresh
// whenever the element set differs from the one they were made from.
const OrbitConstants& orbit_constants(Model& m, const Catalogue& cat, int sat) {
    OrbitConstants& c = m.sat_constants[sat];
    const double n = cat.mean_motion[sat];
    const double e = cat.eccentricity[sat];
    const double incl = cat.inclination[sat];
    const double ma = cat.mean_anomaly[sat];
    const int32_t orbit = cat.epoch_orbit[sat];
    const int16_t year = cat.epoch_year[sat];
    if (c.valid && same_bits(c.mean_motion, n) && same_bits(c.eccentricity, e) &&
        same_bits(c.inclination, incl) && same_bits(c.mean_anomaly, ma) &&
        c.epoch_orbit == orbit && c.epoch_year == year) {
        return c;
    }
    c.mean_motion = n;
    c.eccentricity = e;
    c.inclination = incl;
    c.mean_anomaly = ma;
    c.epoch_orbit = orbit;
    c.epoch_year = year;

    // One third held in single precision.
    c.semi_major_axis = std::pow(k_axis / (n * n), 0.3333333432674408);
    c.one_minus_e2 = 1 - e * e;
    c.sqrt_one_minus_e2 = std::sqrt(c.one_minus_e2);
    c.rev_at_epoch = ma / 360 + orbit;
    // 9.95 held in single precision.
    c.drift_rate = std::pow(earth_radius / c.semi_major_axis, 3.5) /
                   (c.one_minus_e2 * c.one_minus_e2) * 9.949999809265137;
    c.sin_incl = std::sin(deg_to_rad(incl));
    c.cos_incl = std::cos(deg_to_rad(incl));
    c.perigee_drift_factor = 2.5 * c.cos_incl * c.cos_incl + (-0.5);
    c.year_start_angle = year_start_sidereal(static_cast<int16_t>(full_year(year)));
    c.valid = true;
    return c;
}

}  // namespace

void update_orbit_state(Model& m, Catalogue& cat, int sat) {
    if (!in_catalogue_range(sat)) return;
    const OrbitConstants& c = orbit_constants(m, cat, sat);
    const double n = cat.mean_motion[sat];
    const double t = m.day_number - cat.epoch_day[sat];

    cat.semi_major_axis[sat] = c.semi_major_axis;
    m.one_minus_e2 = c.one_minus_e2;
    m.sqrt_one_minus_e2 = c.sqrt_one_minus_e2;
    m.rev_at_epoch = c.rev_at_epoch;
    m.drift_rate = c.drift_rate;
    m.sin_incl = c.sin_incl;
    m.cos_incl = c.cos_incl;

    m.raan_now = cat.raan[sat] - t * m.drift_rate * m.cos_incl;
    m.sin_raan = std::sin(deg_to_rad(m.raan_now));
    m.cos_raan = std::cos(deg_to_rad(m.raan_now));

    m.arg_perigee_now = t * c.perigee_drift_factor * m.drift_rate + cat.arg_perigee[sat];
    m.sin_argp = std::sin(deg_to_rad(m.arg_perigee_now));
    m.cos_argp = std::cos(deg_to_rad(m.arg_perigee_now));

    m.p_vec.x = m.cos_argp * m.cos_raan - m.sin_argp * m.sin_raan * m.cos_incl;
    m.q_vec.x = -(m.sin_argp * m.cos_raan) - m.cos_argp * m.sin_raan * m.cos_incl;
    m.p_vec.y = m.cos_argp * m.sin_raan + m.sin_argp * m.cos_raan * m.cos_incl;
    m.q_vec.y = -(m.sin_argp * m.sin_raan) + m.cos_argp * m.cos_raan * m.cos_incl;
    m.p_vec.z = m.sin_argp * m.sin_incl;
    m.q_vec.z = m.cos_argp * m.sin_incl;

    m.rev_number = t * n + m.rev_at_epoch;
    const double whole = std::floor(m.rev_number);
    double fraction;
    if (whole >= -2147483648.0 && whole <= 2147483647.0) {
        m.orbit_number = static_cast<int32_t>(whole);
        fraction = m.rev_number - m.orbit_number;
    } else {
        // A revolution count beyond 32 bits (absurd elements or times): the
        // orbit number stops at the end of the range, the phase still follows
        // the revolution.
        m.orbit_number = whole != whole ? 0 : (whole < 0 ? INT32_MIN : INT32_MAX);
        fraction = m.rev_number - whole;
    }
    const double phase = std::floor(fraction * 256);
    m.phase = (phase >= 0 && phase <= 255) ? static_cast<int16_t>(phase) : int16_t{0};
    m.mean_anomaly_now = fraction * m.two_pi;
}

void satellite_position(Model& m, const Catalogue& cat, int sat) {
    if (!in_catalogue_range(sat)) return;
    const double big_m = m.mean_anomaly_now;
    const double e = cat.eccentricity[sat];
    const double a = cat.semi_major_axis[sat];

    double ecc = (std::sin(big_m) * e + big_m) + (e * e * std::sin(2 * big_m)) * 0.5;
    int corrections = 0;
    for (;;) {
        m.sin_ecc = std::sin(ecc);
        m.cos_ecc = std::cos(ecc);
        m.kepler_denominator = 1 - e * m.cos_ecc;
        m.kepler_error = (ecc - e * m.sin_ecc) - big_m;
        // 1e-6 held in single precision.
        if (std::fabs(m.kepler_error) < 9.999999974752427e-07) break;
        if (corrections == max_kepler_corrections || m.kepler_denominator == 0) break;
        ecc = ecc - m.kepler_error / m.kepler_denominator;
        ++corrections;
    }
    m.kepler_corrections = corrections;
    m.ecc_anomaly = ecc;

    m.orbit_x = (m.cos_ecc - e) * a;
    m.orbit_y = a * m.sqrt_one_minus_e2 * m.sin_ecc;
    m.sat_radius = a * m.kepler_denominator;

    m.sat_inertial.x = m.orbit_x * m.p_vec.x + m.orbit_y * m.q_vec.x;
    m.sat_inertial.y = m.orbit_x * m.p_vec.y + m.orbit_y * m.q_vec.y;
    m.sat_inertial.z = m.orbit_x * m.p_vec.z + m.orbit_y * m.q_vec.z;

    const OrbitConstants& c = m.sat_constants[sat];
    m.year_start_angle =
        (c.valid && c.epoch_year == cat.epoch_year[sat])
            ? c.year_start_angle
            : year_start_sidereal(static_cast<int16_t>(full_year(cat.epoch_year[sat])));
    const double s = m.day_number * sidereal_rate + m.year_start_angle;
    m.sidereal_angle = (s - std::floor(s)) * m.two_pi;

    const double cos_theta = std::cos(m.sidereal_angle);
    const double sin_theta = std::sin(m.sidereal_angle);
    m.sat_earth_fixed.x = m.sat_inertial.x * cos_theta + m.sat_inertial.y * sin_theta;
    m.sat_earth_fixed.y = -m.sat_inertial.x * sin_theta + m.sat_inertial.y * cos_theta;
    m.sat_earth_fixed.z = m.sat_inertial.z;
}

void compute_observation(Model& m, const Catalogue& cat, const StationGeometry& g, int sat) {
    satellite_position(m, cat, sat);
    look_angles(m, g, sat);
}

}  // namespace zorp
