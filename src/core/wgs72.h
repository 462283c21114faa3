// The WGS-72 constants of the SGP4/SDP4 model (its gravity model since the
// Spacetrack reports; element sets are fitted with them).
#pragma once

namespace zorp::wgs72 {

inline constexpr double mu_km3_s2 = 398600.8;  // the Earth's gravitational constant
inline constexpr double radius_km = 6378.135;  // equatorial radius
inline constexpr double j2 = 0.001082616;      // zonal harmonics, dimensionless
inline constexpr double j3 = -0.00000253881;
inline constexpr double j4 = -0.00000165597;

}  // namespace zorp::wgs72
