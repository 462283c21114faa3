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
#include "core/wgs84.h"

namespace zorp {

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
//
// Given:    g        latitude and longitude (deg), height above the WGS-84
//                    ellipsoid (km).
// Returned: position, km, in the Earth-fixed frame (x to the meridian of
//           Greenwich, z to the north pole).
// Notes:    N = a / sqrt(1 - e^2 sin^2 lat), the radius of curvature in the
//           prime vertical; x, y = (N + h) cos lat (cos, sin) lon,
//           z = (N (1 - e^2) + h) sin lat.
// References: NIMA TR8350.2, "Department of Defense World Geodetic System
//           1984", 3rd ed. (2000): the ellipsoid's defining parameters
//           (table 3.1); the closed form is the usual one of geodesy texts.
Vec3 earth_fixed_of(const Geodetic& g);
// The station at a latitude (deg north), longitude (deg east) and altitude
// (metres above the ellipsoid).
Observer make_observer(double latitude_deg, double longitude_east_deg, double altitude_m);

// Geodetic coordinates of an Earth-fixed position (the sub-satellite point
// and height of a satellite).
//
// Given:    earth_fixed_km   position, km, Earth-fixed.
// Returned: latitude (deg, good to 1e-12), longitude (deg, -180..180) and
//           height above the WGS-84 ellipsoid along its normal (km).
// Notes:    Bowring's iteration on the parametric latitude, to the last
//           digit in two or three passes from the Earth's centre to beyond
//           the Moon; the height from the normal's projection, well
//           conditioned at every latitude.
// References: B. R. Bowring, "Transformation from spatial to geographical
//           coordinates", Survey Review 23 (181), 1976, pp. 323-327;
//           NIMA TR8350.2 (2000), table 3.1 (the ellipsoid).
Geodetic geodetic_of(const Vec3& earth_fixed_km);

struct StateVector {
    Vec3 position_km;
    Vec3 velocity_km_s;
};

// Greenwich mean sidereal time, the one of the observation code.
//
// Given:    t        UTC (standing in for UT1), microseconds since 1970.
// Returned: angle    GMST, rad, 0 <= angle < 2 pi;
//           sin, cos of the angle (the values the turn to Earth-fixed uses);
//           rate     d(GMST)/dt, rad/s (the day's turn and the expression's
//                    precession terms).
// Notes:    The IAU 1982 expression (Aoki et al.) in turns: the fraction of
//           the day from 0h UTC, exact from the whole microseconds, plus one
//           half, plus gmst_iau82_seconds of the days from J2000 over 86400;
//           the large whole turns never form. Agrees with gmst_iau82 of the
//           moment's Julian date to 1e-12 rad. With UTC for UT1 the angle is
//           off by up to 0.9 s of turn (6.6e-5 rad).
// Reference: Aoki, S. et al. 1982, A&A 105, 359 (the expression);
//           Vallado et al., "Revisiting Spacetrack Report #3", AIAA 2006-6753,
//           the gstime routine (its use with SGP4).
struct SiderealTime {
    double angle = 0;
    double sin = 0, cos = 1;
    double rate = 0;
};
SiderealTime gmst_iau82(UtcTime t);

// gmst_iau82's first step, the exact one, apart (the batch propagation
// forms the rest in its vector lanes).
//
// Given:    t        UTC (standing in for UT1), microseconds since 1970.
// Returned: days_j2000  days from J2000 (10957.5 days after 1970-01-01) as
//                       the microseconds give them in a double;
//           rest_us     the microseconds into the UTC day, 0 up to
//                       kMicrosPerDay, exact at every time (a double holds
//                       the microseconds since 1970 exactly only up to
//                       about 2255).
// Notes:    gmst_iau82 is gmst_iau82_seconds(days_j2000) and the fraction
//           rest_us of the day on from it, as observe.cpp writes them.
struct SiderealDay {
    double days_j2000 = 0;
    int64_t rest_us = 0;
};
inline SiderealDay sidereal_day_of(UtcTime t) {
    const int64_t us = micros_of(t);
    const double days_1970 = double(us) * (1.0 / double(kMicrosPerDay));
    int64_t rest = us - int64_t(days_1970) * kMicrosPerDay;
    if (rest < 0) {
        rest += kMicrosPerDay;
    } else if (rest >= kMicrosPerDay) {
        rest -= kMicrosPerDay;
    }
    return SiderealDay{days_1970 - 10957.5, rest};
}

// TEME to Earth-fixed.
//
// Given:    teme      position (km) and velocity (km/s) in TEME (true
//                     equator, mean equinox of the model's epoch);
//           gmst_rad  the sidereal angle of the moment (rad).
// Returned: the Earth-fixed (pseudo Earth-fixed: no polar motion) position,
//           and the velocity as seen in the turning frame: R v - omega x r,
//           omega = kEarthRotationRadS about z.
// Notes:    Without polar motion the frame is off the ITRF by at most about
//           15 m at the Earth's surface. The sine and cosine are the fast
//           ones of fast_trig.h (to 1 ulp of libm's).
// Reference: Vallado et al., AIAA 2006-6753, appendix C (teme2ecef);
//           Vallado, "Fundamentals of Astrodynamics and Applications",
//           4th ed., section 3.7.
StateVector teme_to_earth_fixed(const StateVector& teme, double gmst_rad);
// A position only (no velocity), e.g. the Sun's.
Vec3 teme_to_earth_fixed(const Vec3& teme_km, double gmst_rad);

struct Topocentric {
    double azimuth_deg = 0;      // 0..360, from north through east
    double elevation_deg = 0;    // geometric, no refraction
    double range_km = 0;
    double range_rate_km_s = 0;  // positive receding
};

// Look angles.
//
// Given:    o            the station (WGS-84, observe.h's Observer);
//           earth_fixed  the satellite's Earth-fixed position (km) and
//                        velocity in the turning frame (km/s).
// Returned: azimuth (deg 0..360 from north through east), geometric
//           elevation (deg, no refraction), range (km), range rate (km/s,
//           positive receding: the relative velocity along the line of sight).
// Notes:    The angles come from the fast full-circle arctangent of
//           fast_trig.h (within 2e-16 rad of libm's atan2); the elevation is
//           atan2(up, horizontal), well conditioned up to the zenith.
// Reference: Vallado, "Fundamentals of Astrodynamics and Applications",
//           4th ed., section 4.4 (the SEZ/ENU frame, algorithm 27).
Topocentric look_angles(const Observer& o, const StateVector& earth_fixed);
// Elevation (deg) of an Earth-fixed position, e.g. the Sun's.
double elevation_deg(const Observer& o, const Vec3& earth_fixed_km);

// The Doppler shift of a downlink.
//
// Given:    the frequency sent (Hz), the range rate (km/s, positive when
//           the satellite recedes) and the speed of light (km/s): the
//           defined value, or the classic program's 299792.5
//           (light_speed of core/classic_constants.h).
// Returned: the shift of the frequency received (Hz), -f rr / c.
// Notes:    first order in rr / c (below 1e-9 of the frequency off for a
//           satellite in low orbit); an uplink is shifted by the negative.
// Reference: the first-order Doppler relation, e.g. O. Montenbruck,
//           E. Gill, "Satellite Orbits" (Springer, 2000), chapter 6.
double doppler_shift_hz(double frequency_hz, double range_rate_km_s,
                        double light_speed_km_s = kSpeedOfLightKmS);

// One satellite from one station at one moment.
struct Observation {
    Sgp4Error error = Sgp4Error::None;  // no state when not None
    double gmst_rad = 0;
    StateVector teme;
    StateVector earth_fixed;
    Topocentric look;
};
Observation observe(const Sgp4Model& model, const Observer& o, UtcTime t);
// The same without the look angles: the state in both frames. This is the
// one way from SGP4 to Earth-fixed: Sgp4Propagator's state and fixed_at (and
// so the pass engine, `look`, the link and the screens) all take it.
Observation locate_state(const Sgp4Model& model, UtcTime t);
// The same, and the model's mean elements at the time in `mean`.
Observation locate_state(const Sgp4Model& model, UtcTime t, Sgp4Mean& mean);

}  // namespace zorp
