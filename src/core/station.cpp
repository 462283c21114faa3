// The observer's geometry on an oblate Earth.
#include "core/station.h"

#include <cmath>

#include "core/classic_constants.h"
#include "core/text.h"

namespace zorp {

std::string station_title(const Station& st) {
    return trim(st.station_id) + " " + trim(st.station_location);
}

Observer make_observer(const Station& st) {
    // The sign turns west into east, then the value wraps to above -180 and up to 180 inclusive:
    // 200 west gives -200 and then 160, while 180 west gives 180. fmod keeps the sign, so both
    // ends need a test.
    double east = -double(st.west_longitude);
    east = std::fmod(east, 360.0);
    if (east > 180) east -= 360;
    if (east <= -180) east += 360;
    return make_observer(double(st.latitude), east, double(st.height_m));
}

StationGeometry derive_station_geometry(float west_longitude, float latitude, int16_t height_m) {
    StationGeometry g;
    double phi = deg_to_rad(latitude);
    g.sin_lat = std::sin(phi);
    g.cos_lat = std::cos(phi);
    // Only the sine needs the sign turned for east; the cosine is the same either way.
    g.sin_east_lon = std::sin(deg_to_rad(-west_longitude));
    g.cos_lon = std::cos(deg_to_rad(west_longitude));
    // The cosine of twice the latitude is 1 at the equator, where the bracket becomes 1, and -1 at
    // a pole, where it becomes 1 - flattening.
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
    return g;
}

}  // namespace zorp
