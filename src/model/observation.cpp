// Look angles from the ground station, range rate, sub-satellite point and
// the Doppler shift of a beacon.
#include <cmath>

#include "model/model.h"

namespace zorp {

namespace {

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

inline double finish(const AtanTerm& a) {
    if (!a.call) return a.offset;
    const double v = std::atan(a.arg);
    return a.add ? v + a.offset : v;
}

}  // namespace

// The four angles are the same as arcsine and full_circle_atan give; their
// arguments are all formed before the first arctangent so that the four can
// be worked on together.
void look_angles(Model& m, const StationGeometry& g, int /*sat*/) {
    const Vec3 sat = m.sat_earth_fixed;
    const Vec3 r{sat.x - g.station_x, sat.y - g.station_y, sat.z - g.station_z};
    m.rel_vec = r;
    const double range_km = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z);
    m.range_km = range_km;

    // Rate against the previous evaluation, whichever satellite it was for.
    if (m.prev_day_number != m.day_number) {
        m.range_rate = (range_km - m.prev_range) / ((m.day_number - m.prev_day_number) * 86400);
    } else {
        m.range_rate = -900000000;
    }
    m.prev_range = range_km;
    m.prev_day_number = m.day_number;

    const double up = r.x * g.cos_lon * g.cos_lat + r.y * g.sin_east_lon * g.cos_lat + r.z * g.sin_lat;
    const double north =
        -(r.x * g.cos_lon * g.sin_lat) - r.y * g.sin_east_lon * g.sin_lat + r.z * g.cos_lat;
    const double east = r.y * g.cos_lon - r.x * g.sin_east_lon;
    m.topo_up = up;
    m.topo_north = north;
    m.topo_east = east;

    const AtanTerm elevation = arcsine_term(up / range_km);
    const AtanTerm azimuth = full_circle_term(east, north);
    const AtanTerm longitude = full_circle_term(sat.y, sat.x);
    const AtanTerm latitude = arcsine_term(sat.z / m.sat_radius);

    m.elevation_deg = rad_to_deg(finish(elevation));
    m.azimuth_deg = rad_to_deg(finish(azimuth));
    m.ssp_west_lon_deg = 360 - rad_to_deg(finish(longitude));
    m.ssp_lat_deg = rad_to_deg(finish(latitude));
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
