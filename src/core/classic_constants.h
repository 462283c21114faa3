// The classic orbit model's constants and angle functions.
#pragma once
#include <cmath>

#include "core/pi.h"

namespace zorp {

// Equatorial radius of the Earth, km: station radius, oblateness drift and
// the height above the Earth.
inline constexpr double earth_radius = 6378.16;
// Flattening of the Earth (1 / 298.16), dimensionless.
inline constexpr double flattening = 0.003353903944191038;
// GM of the Earth expressed in km^3 per (day / 2 pi)^2, so that the semi-major
// axis in km is (k_axis / n^2)^(1/3) for a mean motion n in revolutions per day.
inline constexpr double k_axis = 7.5369793e13;
// Advance of the Greenwich sidereal angle, sidereal revolutions per day.
inline constexpr double sidereal_rate = 1.0027379093;
// Speed of light, km/s, as the classic Doppler shift uses it.
inline constexpr double light_speed = 299792.5;

// Degrees to radians and back, multiplied first and then divided.
inline double deg_to_rad(double x) { return x * pi / 180; }
inline double rad_to_deg(double x) { return x * 180 / pi; }

// The arctangent part of an angle: either a fixed angle, or the arctangent of
// `arg` with `offset` added when `add` is set.
struct AtanTerm {
    double arg = 0;
    double offset = 0;
    bool call = false;
    bool add = false;
};

inline AtanTerm arcsine_term(double x) {
    if (x >= 1) return {0, pi / 2, false, false};
    if (x <= -1) return {0, -pi / 2, false, false};
    return {x / std::sqrt(1 - x * x), 0, true, false};
}

inline AtanTerm full_circle_term(double y, double x) {
    if (x > 0 && y >= 0) return {y / x, 0, true, false};
    if (x > 0 && y < 0) return {y / x, 2 * pi, true, true};
    if (x < 0) return {y / x, pi, true, true};
    return {0, y >= 0 ? pi / 2 : 1.5 * pi, false, false};
}

inline double finish_atan(const AtanTerm& a) {
    if (!a.call) return a.offset;
    const double v = std::atan(a.arg);
    return a.add ? v + a.offset : v;
}

// Arcsine as the arctangent of x / sqrt(1 - x x). The argument is clamped to
// -1..1: rounding can carry a sine just past 1 (a satellite at the zenith or
// over a pole).
inline double arcsine(double x) { return finish_atan(arcsine_term(x)); }

// Direction of the point (x, y) from the positive x axis towards the positive
// y axis, 0 up to 2 pi.
inline double full_circle_atan(double y, double x) { return finish_atan(full_circle_term(y, x)); }

}  // namespace zorp
