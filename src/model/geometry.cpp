// Angle functions and the observer's geometry on an oblate Earth.
#include <cmath>

#include "model/model.h"

namespace zorp {

double deg_to_rad(double x) { return x * pi / 180; }

double rad_to_deg(double x) { return x * 180 / pi; }

double arcsine(double x) {
    // Rounding can carry a sine just past 1 (a satellite at the zenith or
    // over a pole): such values are taken as 1.
    if (x >= 1) return pi / 2;
    if (x <= -1) return -pi / 2;
    return std::atan(x / std::sqrt(1 - x * x));
}

double full_circle_atan(double y, double x) {
    if (x > 0 && y >= 0) return std::atan(y / x);
    if (x > 0 && y < 0) return std::atan(y / x) + 2 * pi;
    if (x < 0) return std::atan(y / x) + pi;
    return y >= 0 ? pi / 2 : 1.5 * pi;
}

void derive_station_geometry(StationGeometry& g, float west_longitude, float latitude,
                             int16_t height_m) {
    g.two_pi = 2 * pi;
    double phi = deg_to_rad(latitude);
    g.sin_lat = std::sin(phi);
    g.cos_lat = std::cos(phi);
    g.sin_east_lon = std::sin(deg_to_rad(-west_longitude));
    g.cos_lon = std::cos(deg_to_rad(west_longitude));
    g.station_radius = ((1 - flattening / 2) + std::cos(2 * phi) * flattening / 2) * earth_radius +
                       height_m / 1000.0;
    if (g.cos_lat != 0) {
        g.geocentric_lat = std::atan(std::pow(1 - flattening, 2) * g.sin_lat / g.cos_lat);
    } else {
        // At a pole the ratio is unbounded and the arctangent is a right angle.
        g.geocentric_lat = g.sin_lat >= 0 ? pi / 2 : -pi / 2;
    }
    g.station_z = std::sin(g.geocentric_lat) * g.station_radius;
    g.station_x = std::cos(g.geocentric_lat) * g.station_radius * g.cos_lon;
    g.station_y = std::cos(g.geocentric_lat) * g.station_radius * g.sin_east_lon;
}

}  // namespace zorp
