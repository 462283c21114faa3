// The WGS-84 ellipsoid: the stations' geodetic coordinates and the Earth's
// shadow of the modern observation geometry.
#pragma once

namespace zorp::wgs84 {

inline constexpr double radius_km = 6378.137;            // equatorial radius
inline constexpr double flattening = 1.0 / 298.257223563;

}  // namespace zorp::wgs84
