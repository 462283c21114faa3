/*
 * Turns a list of azimuth and elevation points into a closed profile and reads it at any azimuth
 * by linear interpolation. from_points checks the points, folds 360 onto 0 and sorts them;
 * elevation_at relies on that order for its binary search. A refused list gives a mask without
 * points, which reads as 0 everywhere, so `error` is what tells it from a level horizon.
 */
#include "core/horizon_mask.h"

#include <algorithm>
#include <cmath>

namespace zorp {

HorizonMask HorizonMask::from_points(std::vector<MaskPoint> points, std::string& error) {
    HorizonMask m;
    if (points.empty()) {
        error = "a mask needs at least one azimuth and elevation";
        return m;
    }
    for (MaskPoint& p : points) {
        if (!std::isfinite(p.azimuth_deg) || p.azimuth_deg < 0 || p.azimuth_deg > 360) {
            error = "an azimuth must lie between 0 and 360";
            return m;
        }
        if (!std::isfinite(p.elevation_deg) || p.elevation_deg < -90 || p.elevation_deg > 90) {
            error = "an elevation must lie between -90 and 90";
            return m;
        }
        if (p.azimuth_deg == 360) p.azimuth_deg = 0;
    }
    // Stable, because the given order of two points at one azimuth decides which side of the step
    // each serves.
    std::stable_sort(points.begin(), points.end(),
                     [](const MaskPoint& a, const MaskPoint& b) { return a.azimuth_deg < b.azimuth_deg; });
    // Interpolated values stay between their end points, so these extremes bound the whole mask.
    m.lowest_ = m.highest_ = points[0].elevation_deg;
    for (const MaskPoint& p : points) {
        m.lowest_ = std::min(m.lowest_, p.elevation_deg);
        m.highest_ = std::max(m.highest_, p.elevation_deg);
    }
    m.points_ = std::move(points);
    error.clear();
    return m;
}

double HorizonMask::elevation_at(double az) const {
    if (points_.empty()) return 0;
    if (points_.size() == 1) return points_[0].elevation_deg;
    az = std::fmod(az, 360.0);
    if (az < 0) az += 360;
    if (!(az >= 0 && az < 360)) az = 0;  // NaN, or a value rounding up to 360
    // The first point beyond the azimuth; the segment ends there.
    const auto after = std::upper_bound(points_.begin(), points_.end(), az,
                                        [](double a, const MaskPoint& p) { return a < p.azimuth_deg; });
    const MaskPoint& b = after == points_.end() ? points_.front() : *after;
    const MaskPoint& a = after == points_.begin() ? points_.back() : *(after - 1);
    double a_az = a.azimuth_deg, b_az = b.azimuth_deg;
    // With points at 90 and 270, azimuth 0 lies between 270 taken as -90 and 90: span 180, weight
    // 90 / 180.
    if (after == points_.begin()) a_az -= 360;  // the segment across north, seen from its eastern side
    if (after == points_.end()) b_az += 360;    // and from its western side
    const double span = b_az - a_az;
    if (!(span > 0)) return std::max(a.elevation_deg, b.elevation_deg);
    return a.elevation_deg + (b.elevation_deg - a.elevation_deg) * (az - a_az) / span;
}

}  // namespace zorp
