// Look angles from the ground station, range rate, sub-satellite point and
// the Doppler shift of a beacon.
#include <cmath>

#include "core/classic_model.h"
#include "core/classic_constants.h"

namespace zorp {

// The four angles are the same as arcsine and full_circle_atan give; their
// arguments are all formed before the first arctangent so that the four can
// be worked on together.
LookAngles classic_look_angles(const Vec3& sat, double sat_radius, const StationGeometry& g) {
    LookAngles la;
    const Vec3 r{sat.x - g.station_x, sat.y - g.station_y, sat.z - g.station_z};
    la.rel_vec = r;
    const double range_km = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z);
    la.range_km = range_km;

    const double up = r.x * g.cos_lon * g.cos_lat + r.y * g.sin_east_lon * g.cos_lat + r.z * g.sin_lat;
    const double north =
        -(r.x * g.cos_lon * g.sin_lat) - r.y * g.sin_east_lon * g.sin_lat + r.z * g.cos_lat;
    const double east = r.y * g.cos_lon - r.x * g.sin_east_lon;
    la.topo_up = up;
    la.topo_north = north;
    la.topo_east = east;

    const AtanTerm elevation = arcsine_term(up / range_km);
    const AtanTerm azimuth = full_circle_term(east, north);
    const AtanTerm longitude = full_circle_term(sat.y, sat.x);
    const AtanTerm latitude = arcsine_term(sat.z / sat_radius);

    la.elevation_deg = rad_to_deg(finish_atan(elevation));
    la.azimuth_deg = rad_to_deg(finish_atan(azimuth));
    la.ssp_west_lon_deg = 360 - rad_to_deg(finish_atan(longitude));
    la.ssp_lat_deg = rad_to_deg(finish_atan(latitude));
    la.elevation = static_cast<float>(la.elevation_deg);
    la.azimuth = static_cast<float>(la.azimuth_deg);
    la.ssp_west_lon = static_cast<float>(la.ssp_west_lon_deg);
    la.ssp_lat = static_cast<float>(la.ssp_lat_deg);
    return la;
}

}  // namespace zorp
