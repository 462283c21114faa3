// The world map's geometry: places at their pixels, the marks drawn there in
// their pure colours, names inside the map and off each other.
#include <gtest/gtest.h>

#include <cmath>

#include "formats/world_map.h"

namespace zorp {
namespace {

TEST(WorldMap, PlacesAtTheirPixels) {
    struct Case {
        double lat, lon, x, y;
    } cases[] = {
        {0, 0, 400, 200}, {90, -180, 0, 0}, {-45, 90, 600, 300}, {48.15, 11.58, 425.733, 93.0}, {0, 190, 22.222, 200},
    };
    for (const Case& c : cases) {
        double x, y;
        map_xy({c.lat, c.lon}, 800, 400, x, y);
        EXPECT_NEAR(x, c.x, 1e-3) << c.lat << "," << c.lon;
        EXPECT_NEAR(y, c.y, 1e-3) << c.lat << "," << c.lon;
    }
}

TEST(WorldMap, MarksInTheirColoursAtTheirPlaces) {
    WorldMapScene s;
    s.sun = {0, 0};
    s.satellites = {{"ONE", {10, 20}}, {"TWO", {-60, -150}}};
    s.selected = 1;
    s.station = {48.15, 11.58};
    s.has_station = true;
    std::vector<LabelBox> labels;
    const int W = 360, H = 180;
    const std::vector<uint8_t> rgb = render_world_map(s, W, H, labels);
    auto at = [&](double lat, double lon) {
        double x, y;
        map_xy({lat, lon}, W, H, x, y);
        const uint8_t* p = &rgb[(size_t(y) * W + size_t(x)) * 3];
        return Rgb{p[0], p[1], p[2]};
    };
    auto same = [](Rgb a, Rgb b) { return a.r == b.r && a.g == b.g && a.b == b.b; };
    EXPECT_TRUE(same(at(48.15, 11.58), kStationMarkColour));
    EXPECT_TRUE(same(at(-60, -150), kSelectedMarkColour));
    EXPECT_TRUE(same(at(10, 20), kSatelliteMarkColour));
    // Day at the sub-solar point, night opposite it.
    const Rgb day = at(5, 5), night = at(5, -175);
    EXPECT_GT(day.b, night.b + 40);
    ASSERT_EQ(labels.size(), 2u);
    for (const LabelBox& b : labels) {
        EXPECT_TRUE(b.placed);
        EXPECT_GE(b.x, 0);
        EXPECT_LE(b.x + b.width, W);
    }
}

TEST(WorldMap, LabelsStayInsideAndApart) {
    // Marks at the edges and corners, and a crowd in the middle.
    const int W = 200, H = 100;
    std::vector<std::pair<double, double>> marks = {{0.5, 50}, {199.5, 50}, {100, 0.5}, {100, 99.5}, {0.5, 0.5},
                                                    {199.5, 99.5}};
    for (int i = 0; i < 6; ++i) marks.push_back({90 + i * 2, 50});
    const std::vector<std::pair<double, double>> sizes(marks.size(), {30, 8});
    const LabelBox obstacle{95, 40, 10, 20, true};
    const std::vector<LabelBox> boxes = place_labels(marks, sizes, W, H, 3, {obstacle});
    ASSERT_EQ(boxes.size(), marks.size());
    int apart = 0;
    for (size_t i = 0; i < boxes.size(); ++i) {
        const LabelBox& b = boxes[i];
        ASSERT_TRUE(b.placed) << i;
        EXPECT_GE(b.x, 0) << i;
        EXPECT_GE(b.y, 0) << i;
        EXPECT_LE(b.x + b.width, W) << i;
        EXPECT_LE(b.y + b.height, H) << i;
        bool free = true;
        for (size_t k = 0; k < i; ++k)
            if (b.x < boxes[k].x + boxes[k].width && boxes[k].x < b.x + b.width && b.y < boxes[k].y + boxes[k].height &&
                boxes[k].y < b.y + b.height)
                free = false;
        if (i < 6) EXPECT_TRUE(free) << "edge mark " << i;
        apart += free;
    }
    // The six at the edges each find a free place; the crowd of six within
    // 10 pixels, beside the obstacle, has room to its left and lower left
    // for two more (the rest lie over others, inside the map).
    EXPECT_GE(apart, 8);
    // A mark with an obstacle on its right has its name on the left.
    const LabelBox left = place_labels({{50, 50}}, {{30, 8}}, W, H, 3, {{52, 40, 40, 20, true}})[0];
    EXPECT_DOUBLE_EQ(left.x, 50 - 3 - 30);
    EXPECT_DOUBLE_EQ(left.y, 46);
    // A name wider than the map cannot be placed.
    EXPECT_FALSE(place_labels({{10, 10}}, {{300, 8}}, W, H, 3)[0].placed);
}

}  // namespace
}  // namespace zorp
