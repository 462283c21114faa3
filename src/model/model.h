// The time and orbit model: calendar and clock conversions, observer geometry,
// orbit propagation, look angles and Doppler. Pure: no I/O, no allocation on
// the evaluation path.
#pragma once
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/vec3.h"
#include "data/catalogue.h"

namespace zorp {

// ---- Model constants --------------------------------------------------------
inline constexpr double pi = 3.141592653589793;
inline constexpr double earth_radius = 6378.16;
inline constexpr double flattening = 0.003353903944191038;
inline constexpr double k_axis = 7.5369793e13;
inline constexpr double sidereal_rate = 1.0027379093;
inline constexpr double light_speed = 299792.5;

// The angle functions are defined here so that every model step can inline them.
inline double deg_to_rad(double x) { return x * pi / 180; }
inline double rad_to_deg(double x) { return x * 180 / pi; }

// Arcsine as the arctangent of x / sqrt(1 - x x). The argument is clamped to
// -1..1: rounding can carry a sine just past 1 (a satellite at the zenith or
// over a pole).
inline double arcsine(double x) {
    if (x >= 1) return pi / 2;
    if (x <= -1) return -pi / 2;
    return std::atan(x / std::sqrt(1 - x * x));
}

// Direction of the point (x, y) from the positive x axis towards the positive
// y axis, 0 up to 2 pi.
inline double full_circle_atan(double y, double x) {
    if (x > 0 && y >= 0) return std::atan(y / x);
    if (x > 0 && y < 0) return std::atan(y / x) + 2 * pi;
    if (x < 0) return std::atan(y / x) + pi;
    return y >= 0 ? pi / 2 : 1.5 * pi;
}

// ---- Calendar and clock -----------------------------------------------------
// Full year of a two-digit year by the element-set convention:
// 57..99 -> 1957..1999, 0..56 -> 2000..2056.
int full_year(int year2);

std::string two_digits(int16_t n);
bool is_leap_year(int16_t y);
int16_t day_of_year(std::string_view date_mm_dd_yyyy);
std::string date_text_from_day(int16_t day, int16_t year);

struct UtcClock {
    std::string utc_date_text;  // "mm-dd-yyyy", empty until the first reading
    std::string utc_time_text;  // "hh:mm:ss"
};
void read_utc_clock(UtcClock& clk, std::string_view clock_date, std::string_view clock_time,
                    float utc_correction);
int16_t utc_year2(const UtcClock& clk);
int16_t utc_month(const UtcClock& clk);
int16_t utc_day(const UtcClock& clk);
int16_t utc_hour(const UtcClock& clk);
int16_t utc_minute(const UtcClock& clk);
int16_t utc_second(const UtcClock& clk);

// Days before the month (0, 31, 59, ...) by the single-precision formula, plus 1
// for months after February of a leap year2. (Steps 1 and 2 of day_number_of.)
int day_number_base(int16_t year2, int16_t month);
double day_number_of(int16_t year2, int16_t month, int16_t day, int16_t hour, int16_t minute,
                     int16_t second, int16_t epoch_year);
// Days added when a time lies in the year after the epoch year (365 or 366),
// 0 otherwise. (Step 3 of day_number_of.)
int epoch_year_step(int16_t year2, int16_t epoch_year);
double year_start_sidereal(int16_t year);

// ---- Observer geometry ------------------------------------------------------
struct StationGeometry {
    double two_pi = 0;
    double sin_lat = 0, cos_lat = 0;
    double sin_east_lon = 0, cos_lon = 0;
    double station_radius = 0;
    double geocentric_lat = 0;
    double station_x = 0, station_y = 0, station_z = 0;
};
void derive_station_geometry(StationGeometry& g, float west_longitude, float latitude,
                             int16_t height_m);

// ---- Orbit propagation and observation --------------------------------------
// Values that depend only on one satellite's element set, kept so that an
// evaluation does not recompute them. Each entry remembers the element values
// it was computed from and is rebuilt when any of them differs (bit for bit),
// so the results are exactly those of a full computation.
struct OrbitConstants {
    bool valid = false;
    // The element values the entry was computed from.
    double mean_motion = 0, eccentricity = 0, inclination = 0, mean_anomaly = 0;
    int32_t epoch_orbit = 0;
    int16_t epoch_year = 0;
    // Derived values.
    double semi_major_axis = 0;
    double one_minus_e2 = 0, sqrt_one_minus_e2 = 0;
    double rev_at_epoch = 0;
    double drift_rate = 0;
    double sin_incl = 0, cos_incl = 0;
    double perigee_drift_factor = 0;  // 2.5 * cos_incl * cos_incl + (-0.5)
    double year_start_angle = 0;
};

struct Model {
    double day_number = 0;  // current model time
    double two_pi = 2 * pi;

    // Orbit state (update_orbit_state)
    double one_minus_e2 = 0, sqrt_one_minus_e2 = 0;
    double rev_at_epoch = 0;
    double drift_rate = 0;
    double sin_incl = 0, cos_incl = 0;
    double raan_now = 0, sin_raan = 0, cos_raan = 0;
    double arg_perigee_now = 0, sin_argp = 0, cos_argp = 0;
    Vec3 p_vec, q_vec;
    double rev_number = 0;
    int32_t orbit_number = 0;
    int16_t phase = 0;
    double mean_anomaly_now = 0;

    // Position state (satellite_position)
    double ecc_anomaly = 0, sin_ecc = 0, cos_ecc = 0;
    double kepler_denominator = 0, kepler_error = 0;
    double orbit_x = 0, orbit_y = 0;
    double sat_radius = 0;
    Vec3 sat_inertial;
    double year_start_angle = 0;
    double sidereal_angle = 0;
    Vec3 sat_earth_fixed;

    // Look angles (look_angles)
    Vec3 rel_vec;
    double range_km = 0;
    double range_rate = 0;
    double topo_up = 0, topo_north = 0, topo_east = 0;
    float elevation = 0, azimuth = 0, ssp_west_lon = 0, ssp_lat = 0;
    double elevation_deg = 0, azimuth_deg = 0, ssp_west_lon_deg = 0, ssp_lat_deg = 0;

    // Range-rate memory: program-wide, shared by all satellites, never reset.
    double prev_day_number = 0;
    double prev_range = 0;

    // Number of Newton corrections made by the last satellite_position.
    int kepler_corrections = 0;

    // Per-satellite element-set constants, indexed by satellite number.
    std::array<OrbitConstants, Catalogue::N + 1> sat_constants{};
};

// Newton corrections allowed in the Kepler solution before it stops.
inline constexpr int max_kepler_corrections = 50;

void update_orbit_state(Model& m, Catalogue& cat, int sat);
void satellite_position(Model& m, const Catalogue& cat, int sat);
void look_angles(Model& m, const StationGeometry& g, int sat);
void compute_observation(Model& m, const Catalogue& cat, const StationGeometry& g, int sat);
double doppler_hz(const Model& m, const Catalogue& cat, int sat);

// Height above the Earth of the last evaluation, km.
inline double sat_height(const Model& m) { return m.sat_radius - earth_radius; }

}  // namespace zorp
