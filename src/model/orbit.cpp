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
    const double incl_rad = deg_to_rad(incl);
    c.sin_incl = std::sin(incl_rad);
    c.cos_incl = std::cos(incl_rad);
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
    const double drift_rate = c.drift_rate;
    const double sin_incl = c.sin_incl, cos_incl = c.cos_incl;

    cat.semi_major_axis[sat] = c.semi_major_axis;
    m.one_minus_e2 = c.one_minus_e2;
    m.sqrt_one_minus_e2 = c.sqrt_one_minus_e2;
    m.rev_at_epoch = c.rev_at_epoch;
    m.drift_rate = drift_rate;
    m.sin_incl = sin_incl;
    m.cos_incl = cos_incl;

    // Revolution count, orbit number and phase.
    const double rev_number = t * n + c.rev_at_epoch;
    const double whole = std::floor(rev_number);
    double fraction;
    if (whole >= -2147483648.0 && whole <= 2147483647.0) {
        m.orbit_number = static_cast<int32_t>(whole);
        fraction = rev_number - m.orbit_number;
    } else {
        // A revolution count beyond 32 bits (absurd elements or times): the
        // orbit number stops at the end of the range, the phase still follows
        // the revolution.
        m.orbit_number = whole != whole ? 0 : (whole < 0 ? INT32_MIN : INT32_MAX);
        fraction = rev_number - whole;
    }
    m.rev_number = rev_number;
    const double phase = std::floor(fraction * 256);
    m.phase = (phase >= 0 && phase <= 255) ? static_cast<int16_t>(phase) : int16_t{0};
    m.mean_anomaly_now = fraction * m.two_pi;

    // Node and perigee moved by the drift since the epoch.
    const double raan_now = cat.raan[sat] - t * drift_rate * cos_incl;
    const double arg_perigee_now = t * c.perigee_drift_factor * drift_rate + cat.arg_perigee[sat];
    m.raan_now = raan_now;
    m.arg_perigee_now = arg_perigee_now;
    const double raan_rad = deg_to_rad(raan_now);
    const double argp_rad = deg_to_rad(arg_perigee_now);
    const double sin_raan = std::sin(raan_rad);
    const double cos_raan = std::cos(raan_rad);
    const double sin_argp = std::sin(argp_rad);
    const double cos_argp = std::cos(argp_rad);
    m.sin_raan = sin_raan;
    m.cos_raan = cos_raan;
    m.sin_argp = sin_argp;
    m.cos_argp = cos_argp;

    m.p_vec.x = cos_argp * cos_raan - sin_argp * sin_raan * cos_incl;
    m.q_vec.x = -(sin_argp * cos_raan) - cos_argp * sin_raan * cos_incl;
    m.p_vec.y = cos_argp * sin_raan + sin_argp * cos_raan * cos_incl;
    m.q_vec.y = -(sin_argp * sin_raan) + cos_argp * cos_raan * cos_incl;
    m.p_vec.z = sin_argp * sin_incl;
    m.q_vec.z = cos_argp * sin_incl;
}

void satellite_position(Model& m, const Catalogue& cat, int sat) {
    if (!in_catalogue_range(sat)) return;
    const double big_m = m.mean_anomaly_now;
    const double e = cat.eccentricity[sat];
    const double a = cat.semi_major_axis[sat];

    const double sin_m = std::sin(big_m);
    const double sin_2m = std::sin(2 * big_m);

    // Greenwich sidereal angle at the model time, from the epoch year's start.
    const OrbitConstants& c = m.sat_constants[sat];
    const double year_start_angle =
        (c.valid && c.epoch_year == cat.epoch_year[sat])
            ? c.year_start_angle
            : year_start_sidereal(static_cast<int16_t>(full_year(cat.epoch_year[sat])));
    const double s = m.day_number * sidereal_rate + year_start_angle;
    const double theta = (s - std::floor(s)) * m.two_pi;
    m.year_start_angle = year_start_angle;
    m.sidereal_angle = theta;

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
    m.kepler_corrections = corrections;
    m.ecc_anomaly = ecc;
    m.sin_ecc = sin_ecc;
    m.cos_ecc = cos_ecc;
    m.kepler_denominator = denominator;
    m.kepler_error = error;

    const double orbit_x = (cos_ecc - e) * a;
    const double orbit_y = a * m.sqrt_one_minus_e2 * sin_ecc;
    m.orbit_x = orbit_x;
    m.orbit_y = orbit_y;
    m.sat_radius = a * denominator;

    const double ix = orbit_x * m.p_vec.x + orbit_y * m.q_vec.x;
    const double iy = orbit_x * m.p_vec.y + orbit_y * m.q_vec.y;
    const double iz = orbit_x * m.p_vec.z + orbit_y * m.q_vec.z;
    m.sat_inertial = {ix, iy, iz};

    // Rotation into the Earth-fixed frame.
    const double cos_theta = std::cos(theta);
    const double sin_theta = std::sin(theta);
    m.sat_earth_fixed.x = ix * cos_theta + iy * sin_theta;
    m.sat_earth_fixed.y = -ix * sin_theta + iy * cos_theta;
    m.sat_earth_fixed.z = iz;
}

void compute_observation(Model& m, const Catalogue& cat, const StationGeometry& g, int sat) {
    satellite_position(m, cat, sat);
    look_angles(m, g, sat);
}

}  // namespace zorp
