// The Sun as the pass predictions need it: a low-precision geocentric
// position and the Earth's shadow.
#pragma once

#include "core/time.h"
#include "core/vec3.h"

namespace zorp {

inline constexpr double kAstronomicalUnitKm = 149597870.7;

struct SunPosition {
    double ecliptic_longitude_deg = 0;  // apparent, 0..360
    double right_ascension_deg = 0;     // 0..360
    double declination_deg = 0;
    double distance_au = 0;
    Vec3 position_km;  // geocentric, equator and equinox of date (TEME to within arcseconds)
};

// The Sun's apparent place, geocentric.
//
// Given: jd, a Julian date (UTC; taken for TT, which moves the Sun by
// 0.0008 degrees in the 69 s between them).
// Returned: ecliptic longitude, right ascension and declination (degrees,
// equator and equinox of date), distance (au), and the position (km) in
// that frame, which is TEME to within arcseconds.
// Notes: about 0.01 degrees in right ascension and declination from 1950
// to 2050; no nutation beyond what the formulae hold, no light time.
// References: The Astronomical Almanac (the editions of about 1990 to
// 2020), section C, "Low precision formulas for the Sun".
SunPosition sun_position(const JulianDate& jd);

// Whether a satellite is in the Earth's shadow.
//
// Given: the satellite's and the Sun's geocentric positions (km), in one
// frame (TEME or any other equatorial frame of date).
// Returned: true inside the shadow, a cylinder of the Earth's equatorial
// radius (6378.137 km) behind the Earth on the line away from the Sun.
// Notes: no penumbra and no flattening: near the shadow's edge the answer
// may be off by the time the satellite takes to cross some tens of km (up
// to about ten seconds in a low orbit); the Sun's direction is taken from
// the Earth's centre, not the satellite (0.016 degrees apart in a
// geostationary orbit).
// References: the cylindrical shadow model, e.g. O. Montenbruck, E. Gill,
// "Satellite Orbits" (Springer, 2000), section 3.4 (eclipse conditions).
bool in_earth_shadow(const Vec3& satellite_km, const Vec3& sun_km);

}  // namespace zorp
