// A station's horizon mask: the lowest elevation at which it sees a
// satellite, as a function of the azimuth (trees, roofs, hills around it).
#pragma once
#include <string>
#include <vector>

namespace zorp {

struct MaskPoint {
    double azimuth_deg = 0;    // from north through east
    double elevation_deg = 0;  // geometric
};

class HorizonMask {
public:
    HorizonMask() = default;  // no mask: 0 degrees all round

    // A mask through these points (any order; azimuths of 0 and 360 are the
    // same direction; two points at one azimuth make a step there, the
    // earlier given on the side of the smaller azimuths). Empty when the
    // points are not a mask: `error` says why (no points, an azimuth outside
    // 0 ..360, an elevation outside -90 .. 90, a value not finite).
    static HorizonMask from_points(std::vector<MaskPoint> points, std::string& error);

    bool empty() const { return points_.empty(); }
    // The mask's elevation at an azimuth, degrees.
    //   given:    azimuth_deg (any value; taken modulo 360)
    //   returned: the elevation interpolated linearly in azimuth between the
    //             mask's points on either side, around the circle (the last
    //             point joins the first across north); 0 for no mask.
    double elevation_at(double azimuth_deg) const;
    double lowest_deg() const { return lowest_; }
    double highest_deg() const { return highest_; }
    const std::vector<MaskPoint>& points() const { return points_; }

private:
    std::vector<MaskPoint> points_;  // azimuths 0 <= az < 360, ascending
    double lowest_ = 0, highest_ = 0;
};

}  // namespace zorp
