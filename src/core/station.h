// The ground station record and the observer geometry the classic model
// derives from it.
#pragma once
#include <cstdint>
#include <string>

#include "core/observe.h"

namespace zorp {

struct Station {
    std::string station_id;
    std::string station_location;
    float west_longitude = 0;  // degrees west of Greenwich, normally 0 up to 360
    float latitude = 0;        // degrees, north positive
    int16_t height_m = 0;      // metres above mean sea level
    float utc_correction = 0;  // hours to add to the computer's clock to get UTC
};

// trim(id), one blank, trim(location): the title the screens and the report print.
std::string station_title(const Station& st);

// The station of a record on the WGS-84 ellipsoid: its west longitude as an
// east longitude of -180..180, its height in metres above the ellipsoid.
Observer make_observer(const Station& st);

// The station on the classic model's oblate Earth.
struct StationGeometry {
    double sin_lat = 0, cos_lat = 0;  // of the geodetic latitude
    double sin_east_lon = 0, cos_lon = 0;
    double station_radius = 0;  // km from the Earth's centre
    double geocentric_lat = 0;  // rad
    double station_x = 0, station_y = 0, station_z = 0;  // km, Earth-fixed
};
// The station's place in the classic model's Earth-fixed frame.
//
// Given: longitude (degrees west of Greenwich), geodetic latitude (degrees,
// north positive), height (m above the ellipsoid as the model takes it).
// Returned: the sines and cosines of the latitude and longitude, the
// geocentric latitude (rad; atan((1 - f)^2 tan(lat)), a right angle at a
// pole), the distance from the Earth's centre (km) and the position (km,
// x toward Greenwich, z toward the north pole).
// Notes: the classic model's own approximation, with its radius and
// flattening (core/classic_constants.h): the radius of the ellipsoid to first order
// in the flattening (within about 0.1 km), the height added along the
// geocentric direction rather than the normal (up to 0.34 % of the height
// sideways). Kept as it is: the classic screens' numbers depend on it.
// References: the first-order ellipsoid radius, e.g. The Astronomical
// Almanac, section K, "Geodetic and geocentric coordinates".
StationGeometry derive_station_geometry(float west_longitude, float latitude, int16_t height_m);
inline StationGeometry derive_station_geometry(const Station& st) {
    return derive_station_geometry(st.west_longitude, st.latitude, st.height_m);
}

}  // namespace zorp
