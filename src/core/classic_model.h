// The classic orbit model: a Keplerian ellipse whose node and perigee drift
// under the Earth's oblateness, on the day-number time scale of its epoch year,
// and the look angles, range rate and Doppler shift it gives at a station.
// Values in, values out: a satellite's constants are made once from its
// elements; each evaluation returns its states.
#pragma once
#include <cstdint>

#include "core/classic_constants.h"
#include "core/elements.h"
#include "core/station.h"
#include "core/vec3.h"

namespace zorp {

// The values that depend only on one satellite's element set.
struct ClassicSatellite {
    ClassicElements el;
    double semi_major_axis = 0;  // km
    double one_minus_e2 = 0, sqrt_one_minus_e2 = 0;
    double rev_at_epoch = 0;        // revolutions
    double drift_rate = 0;          // degrees per day
    double sin_incl = 0, cos_incl = 0;
    double perigee_drift_factor = 0;  // 2.5 cos^2 i - 0.5
    double year_start_angle = 0;      // revolutions: sidereal angle at the epoch year's start
};
ClassicSatellite make_classic_satellite(const ClassicElements& el);

// The orbit state at a day number (update_orbit_state).
struct OrbitState {
    double raan_now = 0, sin_raan = 0, cos_raan = 0;  // degrees; sine and cosine
    double arg_perigee_now = 0, sin_argp = 0, cos_argp = 0;
    Vec3 p_vec, q_vec;     // towards perigee; 90 degrees ahead of it in the orbit plane
    double rev_number = 0;  // revolutions since the epoch count began
    int32_t orbit_number = 0;
    int16_t phase = 0;            // 0..255: the fraction of the revolution since perigee
    double mean_anomaly_now = 0;  // rad, 0 up to 2 pi
};
OrbitState update_orbit_state(const ClassicSatellite& sat, double day_number);

// The position state (satellite_position).
struct PositionState {
    double ecc_anomaly = 0, sin_ecc = 0, cos_ecc = 0;
    double kepler_denominator = 0, kepler_error = 0;
    int kepler_corrections = 0;  // Newton corrections made
    double orbit_x = 0, orbit_y = 0;  // km, along p_vec and q_vec
    double sat_radius = 0;            // km from the Earth's centre
    Vec3 sat_inertial;                // km
    double sidereal_angle = 0;        // rad, 0 up to 2 pi
    Vec3 sat_earth_fixed;             // km
};
// Newton corrections allowed in the Kepler solution before it stops.
inline constexpr int max_kepler_corrections = 50;
PositionState satellite_position(const ClassicSatellite& sat, const OrbitState& orbit,
                                 double day_number);

// The look angles from a station (look_angles, without the range rate).
struct LookAngles {
    Vec3 rel_vec;  // km, station to satellite, Earth-fixed
    double range_km = 0;
    double topo_up = 0, topo_north = 0, topo_east = 0;
    float elevation = 0, azimuth = 0, ssp_west_lon = 0, ssp_lat = 0;  // degrees
    double elevation_deg = 0, azimuth_deg = 0, ssp_west_lon_deg = 0, ssp_lat_deg = 0;
};
LookAngles classic_look_angles(const Vec3& sat_earth_fixed, double sat_radius, const StationGeometry& g);

// One evaluation: update_orbit_state, then compute_observation (the position
// and the look angles).
struct ClassicObservation {
    OrbitState orbit;
    PositionState position;
    LookAngles look;
};
inline LookAngles compute_look(const PositionState& p, const StationGeometry& g) {
    return classic_look_angles(p.sat_earth_fixed, p.sat_radius, g);
}
ClassicObservation evaluate_classic(const ClassicSatellite& sat, double day_number,
                                    const StationGeometry& g);

// Height above the Earth, km.
inline double sat_height(double sat_radius) { return sat_radius - earth_radius; }

}  // namespace zorp
