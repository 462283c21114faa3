// Where a satellite appears from a station: the station on the WGS-84
// ellipsoid, the model's TEME state turned Earth-fixed, look angles, range
// rate and Doppler shift, and the sub-satellite point.
//
// Earth-fixed here is the frame of the model's sidereal time: TEME rotated
// about its z axis by the IAU-82 Greenwich mean sidereal time, without polar
// motion (at most about 15 m at the Earth's surface). Times are UTC, which
// stands in for UT1 (they differ by less than 0.9 s; a caller that knows
// UT1 - UTC can pass its own sidereal time to teme_to_earth_fixed).
#pragma once

#include "core/sgp4.h"
#include "core/time.h"
#include "core/vec3.h"

namespace zorp {

// WGS-84 ellipsoid.
inline constexpr double kWgs84RadiusKm = 6378.137;
inline constexpr double kWgs84Flattening = 1.0 / 298.257223563;
// The Earth's rotation for the Earth-fixed velocity: the IERS rate of the
// Earth rotation angle, 7.292115146706979e-5 rad/s. The IAU-82 sidereal time
// itself turns 7.1e-12 rad/s faster (the precession of the equinox), which
// would change the Earth-fixed velocity of a geostationary satellite by
// 3e-7 km/s; with this rate the range rates agree with skyfield's to 1e-8 km/s,
// with the other to 5e-8.
inline constexpr double kEarthRotationRadS = 7.292115146706979e-5;
inline constexpr double kSpeedOfLightKmS = 299792.458;

// Geodetic coordinates on WGS-84: degrees north, degrees east, km above the ellipsoid.
struct Geodetic {
    double latitude_deg = 0;
    double longitude_deg = 0;  // -180..180 east
    double height_km = 0;
};

// An observing station and its local frame.
struct Observer {
    Geodetic where;
    Vec3 position_km;      // Earth-fixed
    Vec3 east, north, up;  // unit vectors of the local horizon frame, Earth-fixed
};

// Earth-fixed position of a geodetic point.
Vec3 earth_fixed_of(const Geodetic& g);
// The station at a latitude (deg north), longitude (deg east) and altitude
// (metres above the ellipsoid).
Observer make_observer(double latitude_deg, double longitude_east_deg, double altitude_m);

// Geodetic coordinates of an Earth-fixed position (the sub-satellite point
// and height of a satellite), latitude good to 1e-12 degrees.
Geodetic geodetic_of(const Vec3& earth_fixed_km);

struct StateVector {
    Vec3 position_km;
    Vec3 velocity_km_s;
};

// A TEME state turned Earth-fixed by the sidereal time (rad); the velocity is
// the one seen in the rotating frame (the Earth's rotation taken out).
StateVector teme_to_earth_fixed(const StateVector& teme, double gmst_rad);
// A position only (no velocity), e.g. the Sun's.
Vec3 teme_to_earth_fixed(const Vec3& teme_km, double gmst_rad);

struct Topocentric {
    double azimuth_deg = 0;      // 0..360, from north through east
    double elevation_deg = 0;    // geometric, no refraction
    double range_km = 0;
    double range_rate_km_s = 0;  // positive receding
};

// The sidereal angle of a UTC time, as locate() turns the state by it.
//   given:    t, UTC (standing in for UT1)
//   returned: the IAU-82 Greenwich mean sidereal time, rad 0..2pi (as
//             gmst_iau82), and its sine and cosine (fast_trig.h's series,
//             within 2e-16)
//   notes:    the turns from the whole microseconds: no large Julian date forms.
//   refs:     Aoki et al. 1982, A&A 105, 359 (the IAU-82 expression).
struct SiderealAngle {
    double rad = 0, sin = 0, cos = 1;
};
SiderealAngle sidereal_angle_of(UtcTime t);
// A TEME state turned Earth-fixed by that angle, as locate() turns it.
StateVector rotate_to_earth_fixed(const StateVector& teme, const SiderealAngle& g);

// Look angles of an Earth-fixed state from a station.
Topocentric look_angles(const Observer& o, const StateVector& earth_fixed);
// Elevation (deg) of an Earth-fixed position, e.g. the Sun's.
double elevation_deg(const Observer& o, const Vec3& earth_fixed_km);

// Doppler shift (Hz) of a downlink sent at `frequency_hz` as received at a
// range rate: -f * rr / c (first order).
double doppler_shift_hz(double frequency_hz, double range_rate_km_s);

// One satellite from one station at one moment.
struct Observation {
    Sgp4Error error = Sgp4Error::None;  // no state when not None
    double gmst_rad = 0;
    StateVector teme;
    StateVector earth_fixed;
    Topocentric look;
};
Observation observe(const Sgp4Model& model, const Observer& o, UtcTime t);
// The same without the look angles: the state in both frames.
Observation locate(const Sgp4Model& model, UtcTime t);

}  // namespace zorp
