// The circle's constant, once for the whole program.
#pragma once

namespace zorp {

inline constexpr double pi = 3.14159265358979323846;
inline constexpr double two_pi = 2 * pi;
inline constexpr double rad_per_deg = pi / 180.0;

}  // namespace zorp
