// zorp90 map: the live world map of any number of satellites.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "core/propagator.h"
#include "formats/world_map.h"
#include "frontends/terminal.h"

namespace zorp {

// The coast flags of the bundled map image (the classic map's 640 x 200
// screen memory) at a picture of width x height, each picture pixel set when
// a coast pixel of the image falls within it.
std::vector<uint8_t> coast_flags(const std::string& map_file_bytes, int width, int height);

// The Sun's sub-solar point at a moment.
MapPoint sub_solar_point(UtcTime t);

class WorldMapView final : public LivePicture {
public:
    struct Satellite {
        std::string name;
        std::unique_ptr<Propagator> model;
    };
    WorldMapView(std::vector<Satellite> sats, std::string map_bytes, MapPoint station, std::string station_name);

    void draw(int width, int height, bool braille, double cell_w, double cell_h, std::vector<uint8_t>& rgb,
              int& used_width, int& used_height, std::vector<LiveText>& texts) override;
    std::string status() override;
    bool key(int key) override;

    // The scene at a moment, for a picture of width x height (public for tests).
    WorldMapScene scene_at(UtcTime t, int width, int height, bool braille);

private:
    std::vector<Satellite> sats_;
    std::string map_bytes_;
    MapPoint station_;
    std::string station_name_;
    int selected_ = 0;
    std::string typed_;
    int coast_w_ = 0, coast_h_ = 0;
    std::vector<uint8_t> coast_;
    UtcTime shown_;
    MapPoint shown_at_;
    double shown_height_km_ = 0;
    bool shown_ok_ = false;
};

}  // namespace zorp
