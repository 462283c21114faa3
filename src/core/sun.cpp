/*
 * Works out the Sun's place from short series in the days since J2000.0 and tests a satellite
 * against the Earth's shadow. sun_position finds the ecliptic longitude and distance first, then
 * turns them by the obliquity into equatorial angles and a vector. in_earth_shadow needs only two
 * vectors in kilometres.
 */
#include "core/sun.h"

#include <cmath>

#include "core/pi.h"
#include "core/wgs84.h"

namespace zorp {

namespace {

// fmod keeps the sign of its argument, so -30 stays negative and becomes 330.
double degrees_0_360(double d) {
    d = std::fmod(d, 360.0);
    return d < 0.0 ? d + 360.0 : d;
}
}  // namespace

SunPosition sun_position(const JulianDate& jd) {
    const double n = (jd.whole - 2451545.0) + jd.fraction;  // days from J2000.0
    const double mean_longitude = degrees_0_360(280.460 + 0.9856474 * n);
    const double g = degrees_0_360(357.528 + 0.9856003 * n) * rad_per_deg;  // mean anomaly
    const double lambda = degrees_0_360(mean_longitude + 1.915 * std::sin(g) + 0.020 * std::sin(2.0 * g));
    const double eps = (23.439 - 0.0000004 * n) * rad_per_deg;  // obliquity
    const double r_au = 1.00014 - 0.01671 * std::cos(g) - 0.00014 * std::cos(2.0 * g);
    const double sl = std::sin(lambda * rad_per_deg), cl = std::cos(lambda * rad_per_deg);
    const double se = std::sin(eps), ce = std::cos(eps);
    SunPosition s;
    s.ecliptic_longitude_deg = lambda;
    s.distance_au = r_au;
    s.right_ascension_deg = degrees_0_360(std::atan2(ce * sl, cl) / rad_per_deg);
    s.declination_deg = std::asin(se * sl) / rad_per_deg;
    const double r_km = r_au * kAstronomicalUnitKm;
    s.position_km = Vec3{r_km * cl, r_km * ce * sl, r_km * se * sl};
    return s;
}

bool in_earth_shadow(const Vec3& sat, const Vec3& sun) {
    const double sun_r = std::sqrt(sun.x * sun.x + sun.y * sun.y + sun.z * sun.z);
    // The negated test makes a NaN length give false, as a zero one does.
    if (!(sun_r > 0.0)) return false;
    const Vec3 u{sun.x / sun_r, sun.y / sun_r, sun.z / sun_r};
    const double along = sat.x * u.x + sat.y * u.y + sat.z * u.z;
    if (along >= 0.0) return false;  // on the Sun's side of the Earth
    const Vec3 off{sat.x - along * u.x, sat.y - along * u.y, sat.z - along * u.z};
    // Squares save the root. With the Sun along +x, a satellite at (-7000, 6000, 0) is 6000 km off
    // the axis, so in shadow.
    return off.x * off.x + off.y * off.y + off.z * off.z < wgs84::radius_km * wgs84::radius_km;
}

}  // namespace zorp
