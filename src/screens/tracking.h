// Real-time tracking: the loop driven by the clock, the F9/F10 key events,
// the map screen with the satellite icons and the table view.
#pragma once
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "core/calendar.h"
#include "core/classic_model.h"
#include "screens/program_files.h"
#include "screens/session.h"
#include "screens/tracking_link.h"

namespace zorp {

// What the map view's data line shows.
enum class Selection {
    All,          // every satellite in turn
    QuestionDue,  // F10 asked for one; the question comes at the next display step
    One,          // one satellite, the one named selected_name
};

// The two map icons built at start-up.
struct MapIcons {
    PixelBlock sat_icon, trail_icon;
};

// What the tracking screens are handed: the session's data they show, the
// emulated PC, the rotator and radio, and the files (the map image).
struct TrackingScreen {
    Pc& pc;
    const Catalogue& cat;
    const Station& station;
    const std::string& station_title;
    const ClassicStation& site;
    const std::string& follow_name;  // the satellite the link follows first
    // The followed satellite when the catalogue does not hold it (null: it does).
    const std::unique_ptr<Satellite>& follow_extra;
    TrackingLink* link;              // none: nothing is sent
    ProgramFiles& files;
};

// The tracking screens' own state; it lives for the whole program run.
struct TrackingState {
    MapIcons icons;  // built at start-up
    bool graph_view = false;
    Selection selection_state = Selection::All;
    std::string selected_name;  // trimmed, upper case; kept between tracking runs
    // The satellite the rotator and radio follow (trimmed, upper case): the
    // program's first choice, then each satellite chosen with F10.
    std::string followed_name;
    int followed_sat = 0;  // its catalogue slot (0: none), found when the name is set
    bool redraw_pending = false;
    std::string last_key;
    UtcClock utc;  // the last clock reading
    // The clock readings tracking took so far: a --clock-step clock stands
    // that many steps past its set time at the next one.
    long long clock_readings = 0;
    // The rotator and radio's last update on the tracking clock.
    bool link_updated = false;
    UtcTime link_last;
    int16_t map_x = 0, map_y = 0;
    // Per satellite (index sat - 1): the top-left pixel of its icon last placed,
    // and whether that icon stands on the current map.
    std::vector<std::array<int, 2>> map_icon_pos;
    std::vector<bool> icon_on_map;
};

// One satellite's values at a tracking reading, as the screens show them.
using TrackingValues = SkyView;

Next run_realtime_tracking(const TrackingScreen& p, TrackingState& t);

// ---- The loop (tracking.cpp) ------------------------------------------------
// The entry steps up to the start of the loop: screen, first clock reading,
// latches, view and selection, the table view's fixed texts.
void start_tracking(const TrackingScreen& p, TrackingState& t);
// The rotator and radio follow the satellite of that name (trimmed, upper
// case; empty: none) from now on.
void follow(const TrackingScreen& p, TrackingState& t, const std::string& name);
// The rotator and radio's turn at a clock reading: the followed satellite at
// the reading's moment, when kLinkUpdateSeconds have passed since the last.
void update_link(const TrackingScreen& p, TrackingState& t);
// One pass over the catalogue. Returns false when Escape was read (the rest
// of the pass is skipped); with an empty catalogue it only reads one key.
bool tracking_pass(const TrackingScreen& p, TrackingState& t);
// One satellite's turn. Returns false when its key read found Escape.
bool tracking_step(const TrackingScreen& p, TrackingState& t, int sat);
// The first actions of every display step: serve a remembered F9, else a
// remembered F10, hold both latches again, then redraw when F9 asked for it.
void key_service_point(const TrackingScreen& p, TrackingState& t);
void toggle_view(TrackingState& t);        // F9
void request_selection(TrackingState& t);  // F10

// ---- The map screen (map_screen.cpp) ----------------------------------------
// The fixed parts of the view that graph_view selects.
void setup_tracking_screen(const TrackingScreen& p, TrackingState& t);
void reset_tracking_screen(const TrackingScreen& p, TrackingState& t);
// The map pixel (x, y) of a west longitude and a latitude (degrees).
struct MapPixel {
    int16_t x = 0, y = 0;
};
MapPixel map_position(float west_longitude, float latitude);
// Moves satellite sat's icon to (map_x, map_y), leaving a trail mark.
void plot_satellite(const TrackingScreen& p, TrackingState& t, int sat);
// Colour marks for the front-end: the station circle and the icon of the
// satellite chosen with F10. After a change of the choice, moves the mark to
// the icon of the satellite now chosen (none for all).
inline constexpr int kStationMark = 1;
inline constexpr int kSatelliteMarkBase = 100;  // + the satellite's number
void mark_selected_satellite(const TrackingScreen& p, TrackingState& t);
// The first column of a text of the given length centred on column c
// (c - length / 2, an exact half to the even column).
int centred_column(int c, int length);

// ---- The table view and the data line (table_view.cpp) ----------------------
void show_satellite(const TrackingScreen& p, TrackingState& t, int sat, const TrackingValues& v);
void ask_single_satellite(const TrackingScreen& p, TrackingState& t);
// The satellite's name as the name column shows it: trimmed, centred on
// column 8 up to 12 characters, longer names from column 1 cut to 13, so that
// column 14 stays blank.
struct NameCell {
    std::string text;
    int column = 1;
};
NameCell name_cell(std::string_view sat_name);

inline constexpr std::string_view kTrackingRowPicture =
    "###   ###  #####    #####  ###.#   ###.#    ######";

}  // namespace zorp
