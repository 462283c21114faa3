// The live world map's picture (zorp90 map): an equirectangular map of the
// whole Earth, longitude -180 at the left edge to +180 at the right, latitude
// +90 at the top to -90 at the bottom. A place at (lat, lon) lies at
//     x = (lon + 180) / 360 * width,  y = (90 - lat) / 180 * height
// (pixel i covers [i, i + 1)). Drawn with cairo as RGB pixels.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "formats/plots.h"

namespace zorp {

struct MapPoint {
    double lat = 0, lon = 0;  // degrees north, east
};

struct MapSatellite {
    std::string name;
    MapPoint at;
};

struct WorldMapScene {
    // The coastlines: width x height flags (1: a coast pixel), at the
    // picture's own size.
    std::vector<uint8_t> coast;
    MapPoint sun;  // the sub-solar point
    bool shade_night = true;
    std::vector<MapSatellite> satellites;
    int selected = -1;                // index into satellites, -1 none
    std::vector<MapPoint> footprint;  // around the selected one, in order
    std::vector<MapPoint> track;      // its ground track ahead, in time order
    MapPoint station;
    bool has_station = false;
    // false: names are left to the caller (a braille screen writes them as text).
    bool draw_names = true;
};

// The pure colours of the marks (they survive any colour cube).
inline constexpr Rgb kStationMarkColour{255, 0, 0};
inline constexpr Rgb kSelectedMarkColour{0, 255, 0};
inline constexpr Rgb kSatelliteMarkColour{255, 255, 0};
inline constexpr Rgb kFootprintColour{0, 255, 255};
inline constexpr Rgb kTrackColour{255, 0, 255};

// x, y of a place (see above), unrounded.
void map_xy(const MapPoint& p, int width, int height, double& x, double& y);

// Where names go: a box beside each mark (right, left, above or below it),
// wholly inside the map, over no box placed before it where a free place
// exists; `placed` false when the box cannot lie inside the map at all.
struct LabelBox {
    double x = 0, y = 0, width = 0, height = 0;
    bool placed = false;
};
std::vector<LabelBox> place_labels(const std::vector<std::pair<double, double>>& marks,
                                   const std::vector<std::pair<double, double>>& sizes, int map_width,
                                   int map_height, double gap,
                                   const std::vector<LabelBox>& obstacles = {});

// The picture, and where its names went (in the picture's pixels; for
// draw_names false the boxes of cells the caller should write them in are
// made with the given text size: each character text_w x text_h pixels).
std::vector<uint8_t> render_world_map(const WorldMapScene& scene, int width, int height,
                                      std::vector<LabelBox>& labels, double text_w = 0, double text_h = 0);

}  // namespace zorp
