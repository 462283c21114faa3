// Pictures of passes drawn with cairo: a polar sky plot of each pass (the
// horizon, elevation rings, the station's mask, the track from AOS to LOS
// coloured by the satellite's lighting) and a timeline of who is up when.
// Files are SVG, PNG or PDF by their ending; the same drawing can be had as
// pixels for the terminal.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/horizon_mask.h"
#include "core/passes.h"
#include "core/time.h"

namespace zorp {

struct SkyTrackPoint {
    UtcTime time;
    double azimuth_deg = 0, elevation_deg = 0;
    Visibility lighting = Visibility::Eclipsed;
};

struct SkyPlotPass {
    std::string satellite, station;
    std::vector<SkyTrackPoint> track;  // from AOS to LOS, in time order
    PassPoint aos, max, los;
    // The station's horizon mask (empty for none); the minimum elevation is
    // a floor under it.
    HorizonMask mask;
    double min_elevation_deg = 0;
};

struct TimelineBar {
    int row = 0;  // index into TimelineInput::rows
    UtcTime aos, los;
    double max_elevation_deg = 0;
    bool hollow = false;  // drawn as an outline (a pass the plan does not take)
    std::string label;    // written in the bar where it fits (a plan's satellite)
};

struct TimelineInput {
    std::string title;
    UtcTime from, to;
    std::vector<std::string> rows;  // "satellite" or "satellite @ station"
    std::vector<TimelineBar> bars;
    std::vector<std::pair<UtcTime, UtcTime>> nights;  // shaded spans
};

// How moments are labelled (UTC or local time): "HH:MM" or "HH:MM:SS".
using TimeLabel = std::function<std::string(UtcTime t, bool with_seconds)>;
std::string utc_time_label(UtcTime t, bool with_seconds);

// The colours the pictures use, 0..255 RGB, for tests and legends.
struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
};
Rgb lighting_colour(Visibility v);
inline constexpr Rgb kMaskColour{178, 190, 160};

// Where a sky plot lies on the canvas and where a direction falls on it.
struct SkyPlotPlace {
    double centre_x = 0, centre_y = 0, radius = 0;  // pixels; radius at elevation 0
    // The point of an azimuth (degrees from north through east) and an
    // elevation: the zenith at the centre, north up, east to the right.
    std::pair<double, double> point(double azimuth_deg, double elevation_deg) const;
};

// The canvas of `plots` sky plots above a timeline of `timeline_rows` rows,
// as one picture (SVG and PNG; PDF puts the timeline on a second page).
struct PlotLayout {
    int width = 0, height = 0;           // pixels of the picture (first page for PDF)
    std::vector<SkyPlotPlace> sky;       // one a plot
    double timeline_top = 0;             // the timeline's top edge on its page
    int timeline_height = 0;
};
PlotLayout plot_layout(int plots, int timeline_rows, bool timeline_on_own_page);

enum class PlotFormat { Svg, Png, Pdf };
// The format of a file name's ending (.svg .png .pdf, any case); false when
// it has none of them.
bool plot_format_of(const std::string& path, PlotFormat& out);

// Draws the sky plots and the timeline into the file (either may be empty).
// Throws std::runtime_error naming the file when it cannot be written.
void write_plot_file(const std::string& path, const std::vector<SkyPlotPass>& passes,
                     const TimelineInput& timeline, const TimeLabel& label = utc_time_label);

// One sky plot alone as RGB pixels (width x height, 3 bytes a pixel, rows
// from the top), for the terminal's image protocols.
std::vector<uint8_t> sky_plot_pixels(const SkyPlotPass& pass, int width, int height,
                                     const TimeLabel& label = utc_time_label);
// Where that plot lies in those pixels.
SkyPlotPlace sky_plot_place_in(int width, int height);

}  // namespace zorp
