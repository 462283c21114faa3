// Look angles from the ground station, range rate, sub-satellite point and
// the Doppler shift of a beacon.
#include <cmath>

#include "model/model.h"

namespace zorp {

void look_angles(Model& m, const StationGeometry& g, int /*sat*/) {
    m.rel_vec.x = m.sat_earth_fixed.x - g.station_x;
    m.rel_vec.y = m.sat_earth_fixed.y - g.station_y;
    m.rel_vec.z = m.sat_earth_fixed.z - g.station_z;
    const Vec3& r = m.rel_vec;
    m.range_km = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z);

    // Rate against the previous evaluation, whichever satellite it was for.
    if (m.prev_day_number != m.day_number) {
        m.range_rate = (m.range_km - m.prev_range) / ((m.day_number - m.prev_day_number) * 86400);
    } else {
        m.range_rate = -900000000;
    }
    m.prev_range = m.range_km;
    m.prev_day_number = m.day_number;

    m.topo_up = r.x * g.cos_lon * g.cos_lat + r.y * g.sin_east_lon * g.cos_lat + r.z * g.sin_lat;
    m.topo_north =
        -(r.x * g.cos_lon * g.sin_lat) - r.y * g.sin_east_lon * g.sin_lat + r.z * g.cos_lat;
    m.topo_east = r.y * g.cos_lon - r.x * g.sin_east_lon;

    m.elevation_deg = rad_to_deg(arcsine(m.topo_up / m.range_km));
    m.azimuth_deg = rad_to_deg(full_circle_atan(m.topo_east, m.topo_north));
    m.ssp_west_lon_deg = 360 - rad_to_deg(full_circle_atan(m.sat_earth_fixed.y, m.sat_earth_fixed.x));
    m.ssp_lat_deg = rad_to_deg(arcsine(m.sat_earth_fixed.z / m.sat_radius));
    m.elevation = static_cast<float>(m.elevation_deg);
    m.azimuth = static_cast<float>(m.azimuth_deg);
    m.ssp_west_lon = static_cast<float>(m.ssp_west_lon_deg);
    m.ssp_lat = static_cast<float>(m.ssp_lat_deg);
}

double doppler_hz(const Model& m, const Catalogue& cat, int sat) {
    if (sat < 0 || sat > Catalogue::N) return 0;
    return -(static_cast<double>(cat.beacon_mhz[sat]) * 1000000) * m.range_rate / light_speed;
}

}  // namespace zorp
