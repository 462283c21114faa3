#include <gtest/gtest.h>

#include "formats/errors.h"
#include "tracking_fixture.h"

namespace zorp::test {
namespace {

TEST(MapPosition, PlacesPointsByThePlateCarreeGeometry) {
    struct Case {
        float w, phi;
        int x, y;
    };
    const Case cases[] = {
        {0, 0, 477, 67},    {90, 40, 320, 39},   {270, -90, 6, 131}, {270.5f, 90, 633, 3},
        {360, 0, 477, 67},  {90, 0, 320, 67},    {180, 0, 163, 67},  {271, 0, 632, 67},
        {-1, 0, 1107, 67},  {45.5f, -45.5f, 398, 99},
    };
    for (const Case& c : cases) {
        const MapPixel px = map_position(c.w, c.phi);
        EXPECT_EQ(px.x, c.x) << c.w << " " << c.phi;
        EXPECT_EQ(px.y, c.y) << c.w << " " << c.phi;
    }
}

TEST(MapPosition, StationFarOffTheMapStaysOffIt) {
    // No range is enforced on the station record.
    EXPECT_EQ(map_position(207000.0f, 48.0f).x, -32768);
    EXPECT_EQ(map_position(-1e30f, -1e30f).x, 32767);
    EXPECT_EQ(map_position(-1e30f, -1e30f).y, 32767);
}

TEST(CentredColumn, ExactHalvesGoToTheEvenColumn) {
    struct Case {
        int c, len, first;
    };
    const Case cases[] = {{40, 20, 30}, {40, 21, 30}, {40, 23, 28}, {40, 78, 1}, {40, 79, 0},
                          {8, 5, 6},    {8, 3, 6},    {8, 10, 3},   {8, 14, 1},  {8, 1, 8}};
    for (const Case& c : cases) EXPECT_EQ(centred_column(c.c, c.len), c.first) << c.len;
}

// A map region with a pattern, so that icons over land show up inverted.
void draw_pattern(Pc& pc) {
    for (int y = 40; y < 60; ++y)
        for (int x = 100; x < 130; ++x)
            if ((x + 2 * y) % 3 == 0) set_pixel(pc, x, y, true);
}

struct PlotTest : ::testing::Test {
    TrackingFixture f{3};
    Program& p = f.p;
    TrackingState& t = f.t;
    void SetUp() override {
        set_graphics_mode(p.dev.pc);
        t.map_icon_pos.assign(3, {0, 0});
        t.icon_on_map.assign(3, false);
    }
    void plot(int sat, int x, int y) {
        t.map_x = int16_t(x);
        t.map_y = int16_t(y);
        plot_satellite(f.screen(), t, sat);
    }
    PixelSet area() const { return pixels_in(p.dev.pc, 80, 30, 160, 80); }
};

TEST_F(PlotTest, NewIconInvertsTheMapUnderThePlusOnly) {
    draw_pattern(p.dev.pc);
    const PixelSet before = area();
    plot(2, 110, 50);
    EXPECT_EQ(area(), xor_of(before, icon_at(110, 50)));
    EXPECT_EQ(t.map_icon_pos[1][0], 106);
    EXPECT_EQ(t.map_icon_pos[1][1], 48);
    EXPECT_TRUE(t.icon_on_map[1]);
}

TEST_F(PlotTest, MovedIconRestoresTheMapAndLeavesATrailMark) {
    draw_pattern(p.dev.pc);
    const PixelSet map = area();
    plot(1, 110, 50);
    plot(1, 140, 70);
    EXPECT_EQ(area(), or_of(xor_of(map, icon_at(140, 70)), trail_at(110, 50)));
    EXPECT_EQ(t.map_icon_pos[0][0], 136);
    EXPECT_EQ(t.map_icon_pos[0][1], 68);
}

TEST_F(PlotTest, OverlappingIconsCancelCorrectly) {
    plot(1, 110, 50);
    plot(2, 112, 51);  // overlaps the first icon
    EXPECT_EQ(area(), xor_of(icon_at(110, 50), icon_at(112, 51)));
    plot(1, 140, 70);  // the first moves away: the second stays whole
    EXPECT_EQ(area(), or_of(xor_of(icon_at(112, 51), icon_at(140, 70)), trail_at(110, 50)));
    // The second one's erase also takes back the part of the first one's
    // trail mark that lay on its icon.
    const PixelSet before = area();
    plot(2, 90, 35);
    EXPECT_EQ(area(),
              or_of(xor_of(xor_of(before, icon_at(90, 35)), icon_at(112, 51)), trail_at(112, 51)));
    EXPECT_FALSE(area().count({110, 51}));
}

TEST_F(PlotTest, UnmovedSatelliteKeepsItsPlusSign) {
    plot(3, 120, 45);
    plot(3, 120, 45);
    EXPECT_EQ(area(), icon_at(120, 45));
    // Over a pattern the trail mark falls inside the icon and sets its centre.
    draw_pattern(p.dev.pc);
    const PixelSet map = xor_of(area(), icon_at(120, 45));  // the map without the icon
    plot(3, 120, 45);
    EXPECT_EQ(area(), or_of(xor_of(map, icon_at(120, 45)), trail_at(120, 45)));
}

TEST_F(PlotTest, NoEraseAtAPositionFromAnEarlierMap) {
    // Satellite 1 was drawn on an earlier map, satellite 2 never.
    plot(1, 110, 50);
    t.graph_view = true;
    reset_tracking_screen(f.screen(), t);
    EXPECT_FALSE(t.icon_on_map[0]);
    // The map view came at the last satellite's display step: the first
    // partial pass plots only satellite 3.
    plot(3, 150, 35);
    plot(1, 140, 70);
    plot(2, 100, 40);
    // No plus sign or trail mark at satellite 1's place on the earlier map,
    // nor at the (0, 0) of satellite 2, which was never plotted.
    EXPECT_EQ(area(), or_of(or_of(icon_at(140, 70), icon_at(100, 40)), icon_at(150, 35)));
    EXPECT_TRUE(pixels_in(p.dev.pc, 0, 0, 10, 10).empty());
}

TEST(MapScreen, SingleSatelliteLeavesATrailFromItsSecondPlot) {
    TrackingFixture f{1};
    set_graphics_mode(f.p.dev.pc);
    f.t.map_icon_pos.assign(1, {0, 0});
    f.t.icon_on_map.assign(1, false);
    for (int x : {200, 210}) {
        f.t.map_x = int16_t(x);
        f.t.map_y = 60;
        plot_satellite(f.screen(), f.t, 1);
        EXPECT_TRUE(f.t.icon_on_map[0]);
    }
    EXPECT_EQ(pixels_in(f.p.dev.pc, 190, 50, 230, 70), or_of(icon_at(210, 60), trail_at(200, 60)));
}

TEST(MapScreen, DrawsMapCircleStationLineAndHeader) {
    TrackingFixture f;
    Program& p = f.p;
    // Three bytes of map: pixel row 0 from x 0 to 23; the count stops there.
    f.files.map = map_file_bytes("\xFF\xFF\xFF\xFF\xFF", 3);
    f.t.utc.utc_date_text = "01-20-2018";
    f.t.graph_view = true;
    setup_tracking_screen(f.screen(), f.t);

    EXPECT_EQ(p.dev.pc.mode, ScreenMode::Graphics);
    EXPECT_EQ(pixels_in(p.dev.pc, 0, 0, 639, 2).size(), 24u);
    EXPECT_TRUE(get_pixel(p.dev.pc, 23, 0));
    EXPECT_FALSE(get_pixel(p.dev.pc, 24, 0));

    // The station circle: a small ring around (343, 39), its centre clear.
    const PixelSet ring = pixels_in(p.dev.pc, 300, 20, 390, 60);
    EXPECT_FALSE(ring.empty());
    EXPECT_FALSE(ring.count({343, 39}));
    for (const auto& [x, y] : ring) {
        EXPECT_LE(std::abs(x - 343), 2);
        EXPECT_LE(std::abs(y - 39), 1);
    }
    EXPECT_TRUE(ring.count({341, 39}) && ring.count({345, 39}));

    EXPECT_EQ(f.row(20),
              "  Data for Groundstation W3ZRP       At Time=           UTC  On: 01-20-2018     ");
    EXPECT_EQ(f.row(22), padded("    NAME OR   AZ    EL   RANGE   HEIGHT   LAT.   LONG.    ORBIT"));
    EXPECT_EQ(f.row(23).substr(0, 14), "  DESIGNATOR  ");
    EXPECT_EQ(f.row(24).substr(0, 64),
              "  ----------  ---   ---  -----   ------  -----   -----    ------");
    EXPECT_EQ(f.row(25), std::string(80, ' '));
    EXPECT_TRUE(p.dev.pc.text.cursor_visible);
    EXPECT_EQ(p.dev.pc.text.cursor_start, 12);
    EXPECT_EQ(p.dev.pc.text.cursor_end, 13);
}

TEST(MapScreen, MissingMapFileIsFatal) {
    TrackingFixture f;
    f.files.map.reset();
    f.t.graph_view = true;
    try {
        setup_tracking_screen(f.screen(), f.t);
        FAIL() << "no error";
    } catch (const FatalError& e) {
        EXPECT_STREQ(e.what(), "File not found: ZORPCGA.MAP");
    }
}

TEST(TableScreen, DrawsTitleTimeLineHelpAndHeader) {
    TrackingFixture f;
    Program& p = f.p;
    f.t.graph_view = false;
    set_graphics_mode(p.dev.pc);
    setup_tracking_screen(f.screen(), f.t);
    EXPECT_EQ(p.dev.pc.mode, ScreenMode::Text);
    EXPECT_FALSE(p.dev.pc.text.cursor_visible);
    // 19 characters: 40 - 9.5 goes to the even 30.
    EXPECT_EQ(f.row(1), std::string(29, ' ') + "W3ZRP Greenbelt, MD" + std::string(32, ' '));
    EXPECT_EQ(f.row(2), padded("    Real-time satellite tracking coordinates on            at"
                               "          UTC"));
    EXPECT_EQ(f.row(4).substr(0, 16), "    NAME OR   AZ");
    EXPECT_EQ(f.row(5).substr(0, 14), "  DESIGNATOR  ");
    EXPECT_EQ(f.row(6).substr(0, 14), "  ----------  ");
    for (int r = 7; r <= 24; ++r) EXPECT_EQ(f.row(r), std::string(80, ' ')) << r;
    EXPECT_EQ(f.row(25), "  F9 TOGGLES THE GRAPH/TABLE     F10 TO SELECT SINGLE SAT IN GRAPH   ESC"
                         " TO END ");
}

TEST(TableScreen, TitlePlacement) {
    struct Case {
        size_t length;
        int first_column;
    };
    for (const Case c : {Case{20, 30}, Case{21, 30}, Case{78, 1}, Case{79, 1}, Case{95, 1}}) {
        TrackingFixture f;
        std::string title;
        for (size_t i = 0; i < c.length; ++i) title += char('A' + i % 26);
        f.p.data.station_title = title;
        setup_tracking_screen(f.screen(), f.t);
        const std::string shown = title.substr(0, std::min<size_t>(80, c.length));
        std::string expected = std::string(size_t(c.first_column - 1), ' ') + shown;
        expected.resize(80, ' ');
        EXPECT_EQ(f.row(1), expected) << c.length;
        EXPECT_EQ(f.row(2).substr(0, 4), "    ") << c.length;  // nothing spilled over
    }
}

}  // namespace
}  // namespace zorp::test
