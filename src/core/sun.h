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

// The Astronomical Almanac's low-precision formulae: about 0.01 degrees in
// right ascension and declination from 1950 to 2050. The date is UTC (the
// 69 s to TT move the Sun by 0.0008 degrees).
SunPosition sun_position(const JulianDate& jd);

// The satellite is inside the Earth's shadow taken as a cylinder of the
// equatorial radius behind the Earth (no penumbra). Both positions
// geocentric in the same frame (km).
bool in_earth_shadow(const Vec3& satellite_km, const Vec3& sun_km);

}  // namespace zorp
