// The pictures by their geometry: a known pass drawn to PNG and read back
// with libpng, the pixels at the plot positions of its AOS, culmination and
// LOS in the track's colours and the mask's sector shaded; the SVG read back
// as XML with one track path per pass; a picture that cannot be written
// says so.
#include <gtest/gtest.h>
#include <png.h>
#include <pugixml.hpp>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "../temp_folder.h"
#include "formats/plots.h"

namespace zorp {
namespace {

// Pictures are drawn from one synthetic pass and then examined as output, not through the drawing
// code's internals. known_pass supplies the track and mask, the writer produces a file, and
// read_png turns a PNG into an Image whose pixels are compared with expected colours at positions
// taken from the layout functions. SVG is searched as XML, PDF as raw bytes, and the terminal
// picture directly in memory. The timeline test uses pixel positions written out by hand, so a
// change to the timeline's margins or row heights must be made there too.
struct Image {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    Rgb at(int x, int y) const {
        // Pixels are packed row by row, three bytes each, so in an image 100 wide (2, 1) starts at
        // byte 306. The coordinates are not checked and must lie inside the image.
        const uint8_t* p = &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
        return {p[0], p[1], p[2]};
    }
};

Image read_png(const std::string& path) {
    png_image img{};
    // libpng requires the version to be set before reading begins. The begin call fills in the
    // size from the header.
    img.version = PNG_IMAGE_VERSION;
    EXPECT_TRUE(png_image_begin_read_from_file(&img, path.c_str())) << path;
    // Asking for RGB makes libpng convert whatever the file holds to three bytes a pixel. It has
    // to be set before PNG_IMAGE_SIZE, which computes the buffer size from the format.
    img.format = PNG_FORMAT_RGB;
    Image out;
    out.width = int(img.width);
    out.height = int(img.height);
    out.rgb.resize(PNG_IMAGE_SIZE(img));
    EXPECT_TRUE(png_image_finish_read(&img, nullptr, out.rgb.data(), 0, nullptr));
    return out;
}

// The tolerance applies to each channel separately and is inclusive, so a channel may be off by
// exactly tol.
bool near(Rgb a, Rgb b, int tol = 40) {
    return std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.b - b.b) <= tol;
}

// A pass rising in the north-west, culminating at 62 degrees in the east and
// setting in the south; sunlit, then eclipsed after the culmination.
SkyPlotPass known_pass(const std::string& sat) {
    SkyPlotPass p;
    p.satellite = sat;
    p.station = "HOME";
    const UtcTime t0 = utc_from_civil(CivilTime{2026, 12, 21, 18, 0, 0});
    const int n = 60;
    // The loop gives 61 points ten seconds apart, both ends included, so index n / 2 = 30 falls
    // exactly on the culmination.
    for (int i = 0; i <= n; ++i) {
        const double f = double(i) / n;
        SkyTrackPoint q;
        q.time = add_seconds(t0, 600 * f);
        // The azimuth runs clockwise through north: 315 at the start, 427.5 - 360 = 67.5 at the
        // middle, and 540 - 360 = 180 at the end.
        q.azimuth_deg = std::fmod(315 + 225 * f, 360);
        q.elevation_deg = 62 * std::sin(3.14159265358979 * f);
        // At the middle point f is exactly 0.5, which counts as eclipsed; the tests rely on this
        // when they expect the eclipsed colour at the culmination.
        q.lighting = f < 0.5 ? Visibility::Sunlit : Visibility::Eclipsed;
        p.track.push_back(q);
    }
    p.aos = {p.track.front().time, p.track.front().azimuth_deg, 0};
    p.max = {p.track[n / 2].time, p.track[n / 2].azimuth_deg, p.track[n / 2].elevation_deg};
    p.los = {p.track.back().time, p.track.back().azimuth_deg, 0};
    // A wall of 25 degrees from 100 to 140 degrees of azimuth.
    std::string error;
    // The points at 99 and 141 keep the wall's sides steep. Without them the mask would slope
    // gradually from its neighbours up to 25 degrees.
    p.mask = HorizonMask::from_points({{0, 0}, {99, 0}, {100, 25}, {140, 25}, {141, 0}}, error);
    EXPECT_TRUE(error.empty()) << error;
    return p;
}

TEST(Plots, TrackAndMaskLieWhereTheGeometrySays) {
    test::TempFolder dir;
    const std::string path = dir.dir.string() + "/sky.png";
    std::vector<SkyPlotPass> passes{known_pass("ONE"), known_pass("TWO")};
    TimelineInput t;
    t.from = utc_from_civil(CivilTime{2026, 12, 21, 12, 0, 0});
    t.to = add_seconds(t.from, 12 * 3600);
    t.rows = {"ONE", "TWO"};
    t.bars = {{0, passes[0].aos.time, passes[0].los.time, 62, false}, {1, passes[1].aos.time, passes[1].los.time, 62, true}};
    write_plot_file(path, passes, t);
    const Image img = read_png(path);
    const PlotLayout l = plot_layout(2, 2, false);
    // The positions in the layout only apply to this picture if both have the same size, so a
    // mismatch stops the test before pixels are read.
    ASSERT_EQ(img.width, l.width);
    ASSERT_EQ(img.height, l.height);
    for (size_t k = 0; k < passes.size(); ++k) {
        const SkyPlotPass& p = passes[k];
        const struct {
            const char* what;
            PassPoint pt;
            Visibility lit;
        } points[] = {{"AOS", p.aos, Visibility::Sunlit}, {"culmination", p.max, Visibility::Eclipsed},
                      {"LOS", p.los, Visibility::Eclipsed}};
        for (const auto& q : points) {
            const auto [x, y] = l.sky[k].point(q.pt.azimuth_deg, q.pt.elevation_deg);
            const Rgb got = img.at(int(std::lround(x)), int(std::lround(y)));
            EXPECT_TRUE(near(got, lighting_colour(q.lit)))
                << "plot " << k << " " << q.what << " at " << x << "," << y << ": " << int(got.r) << ","
                << int(got.g) << "," << int(got.b);
        }
        // Inside the wall (120 degrees, 10 up) shaded; outside it (200, 10) not.
        const auto [wx, wy] = l.sky[k].point(120, 10);
        // The track is far from this spot: it passes azimuth 120 at about 46 degrees of elevation,
        // so its colour cannot be mistaken for the shading at 10.
        EXPECT_TRUE(near(img.at(int(wx), int(wy)), kMaskColour, 12)) << "mask not shaded in plot " << k;
        const auto [ox, oy] = l.sky[k].point(200, 10);
        // The track runs from 315 through north to 180 and never reaches azimuth 200, so this spot
        // tests the background alone.
        EXPECT_FALSE(near(img.at(int(ox), int(oy)), kMaskColour, 12)) << "shading outside the mask in plot " << k;
    }
}

TEST(Plots, SvgHasOneTrackPathPerPass) {
    test::TempFolder dir;
    for (int count : {1, 3}) {
        const std::string path = dir.dir.string() + "/sky" + std::to_string(count) + ".svg";
        std::vector<SkyPlotPass> passes;
        for (int i = 0; i < count; ++i) passes.push_back(known_pass("SAT" + std::to_string(i)));
        write_plot_file(path, passes, TimelineInput{});
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_file(path.c_str())) << path;
        int tracks = 0;
        // Matching on local-name() finds the paths even though SVG elements belong to an XML
        // namespace, which a plain //path would miss.
        for (const pugi::xpath_node& n : doc.select_nodes("//*[local-name()='path']")) {
            const std::string style = n.node().attribute("style").value();
            const std::string width = n.node().attribute("stroke-width").value();
            // Tracks are recognised by a stroke width of 5, given either in the style or as an
            // attribute. The semicolon keeps widths such as 5.5 from matching. Changing the
            // track's width, or giving another path that width, upsets the count.
            if (style.find("stroke-width:5;") != std::string::npos || width == "5") ++tracks;
        }
        EXPECT_EQ(tracks, count) << path;
    }
}

TEST(Plots, FormatsByEndingAndFailuresNamed) {
    PlotFormat f;
    struct {
        const char* name;
        bool ok;
        PlotFormat format;
    } cases[] = {{"a.svg", true, PlotFormat::Svg}, {"B.PNG", true, PlotFormat::Png}, {"x.y.pdf", true, PlotFormat::Pdf},
                 {"plot", false, PlotFormat::Svg}, {"plot.jpg", false, PlotFormat::Svg}};
    for (const auto& c : cases) {
        EXPECT_EQ(plot_format_of(c.name, f), c.ok) << c.name;
        // f has no initial value, so it is compared only when the ending was recognised.
        if (c.ok) {
            EXPECT_EQ(f, c.format) << c.name;
        }
    }
    EXPECT_THROW(write_plot_file("/nonexistent-folder/x.png", {known_pass("A")}, {}), std::runtime_error);
    EXPECT_THROW(write_plot_file("/dev/full", {known_pass("A")}, {}), std::runtime_error);  // no ending
    try {
        write_plot_file("/dev/full/../full.png", {known_pass("A")}, {});
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("full.png"), std::string::npos);
    }
}

TEST(Plots, PdfHasTwoPages) {
    test::TempFolder dir;
    const std::string path = dir.dir.string() + "/p.pdf";
    TimelineInput t;
    t.from = utc_from_civil(CivilTime{2026, 12, 21, 12, 0, 0});
    t.to = add_seconds(t.from, 3600);
    t.rows = {"ONE"};
    write_plot_file(path, {known_pass("ONE")}, t);
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_TRUE(f);
    std::string bytes;
    char buf[4096];
    // Appending by length keeps the zero bytes that binary PDF data may contain.
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) bytes.append(buf, n);
    std::fclose(f);
    EXPECT_EQ(bytes.rfind("%PDF", 0), 0u);
    // The page tree of a PDF states its number of pages as /Count.
    EXPECT_NE(bytes.find("/Count 2"), std::string::npos);
}

TEST(Plots, PixelsForTheTerminal) {
    const SkyPlotPass p = known_pass("ONE");
    const int w = 320, h = 320;
    const std::vector<uint8_t> px = sky_plot_pixels(p, w, h);
    ASSERT_EQ(px.size(), size_t(w * h * 3));
    const SkyPlotPlace place = sky_plot_place_in(w, h);
    const auto [x, y] = place.point(p.max.azimuth_deg, p.max.elevation_deg);
    // The buffer uses the same packed row order as Image::at, with w as the row length.
    const uint8_t* q = &px[(size_t(std::lround(y)) * w + size_t(std::lround(x))) * 3];
    EXPECT_TRUE(near({q[0], q[1], q[2]}, lighting_colour(Visibility::Eclipsed)));
}

}  // namespace
}  // namespace zorp

namespace zorp {
namespace {

// The timeline of a plan (zorp90 schedule --plot): a taken pass is a solid
// bar, one left out an outline. Rows start 56 pixels down, 22 pixels each, a
// bar 14 pixels high 4 below its row's top; the hours run from x = 190 to
// 20 pixels before the right edge.
TEST(Plots, TimelineBarsSolidAndHollow) {
    test::TempFolder dir;
    const std::string path = dir.dir.string() + "/plan.png";
    TimelineInput t;
    t.from = utc_from_civil(CivilTime{2026, 12, 21, 0, 0, 0});
    t.to = add_seconds(t.from, 10 * 3600);
    t.rows = {"antenna 1", "antenna 2"};
    // Both bars cover hours 1 to 2 of 10, so they span the fractions 0.1 to 0.2 of the time axis;
    // only the last field differs.
    t.bars = {{0, add_seconds(t.from, 3600), add_seconds(t.from, 7200), 80, false},
              {1, add_seconds(t.from, 3600), add_seconds(t.from, 7200), 80, true}};
    write_plot_file(path, {}, t);
    const Image img = read_png(path);
    const double left = 190, right = img.width - 20;
    // The fraction 0.15 is the middle of a bar, where filling shows, and 0.1 is its left edge,
    // where the outline shows.
    const int x_mid = int((left + (right - left) * 0.15)), x_edge = int(std::lround(left + (right - left) * 0.1));
    // Adding 7, half the bar's height, gives the bars' middle rows: 67 for the first and 89 for
    // the second.
    const int y0 = 56 + 4 + 7, y1 = 56 + 22 + 4 + 7;
    const Rgb solid = img.at(x_mid, y0), inside = img.at(x_mid, y1), edge = img.at(x_edge, y1);
    // Blue is left out of the sum, so a strongly blue bar still counts as filled; white would
    // score 510.
    EXPECT_LT(int(solid.r) + solid.g, 200) << "the taken pass's bar is not filled";
    EXPECT_GT(int(inside.r) + inside.g + inside.b, 600) << "the left-out pass's bar is filled";
    EXPECT_LT(int(edge.r) + edge.g, 300) << "the left-out pass's outline is missing";
}

}  // namespace
}  // namespace zorp
