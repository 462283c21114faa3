// Real-time tracking: the loop driven by the clock, the F9/F10 key events,
// the map screen with the satellite icons and the table view.
// run_realtime_tracking itself is declared in frame/program.h.
#pragma once
#include <string>
#include <string_view>

#include "frame/program.h"

namespace zorp {

// ---- The loop (tracking.cpp) ------------------------------------------------
// The entry steps up to the start of the loop: screen, first clock reading,
// latches, view and selection, the table view's fixed texts.
void start_tracking(Program& p);
// One pass over the catalogue. Returns false when Escape was read (the rest
// of the pass is skipped); with an empty catalogue it only reads one key.
bool tracking_pass(Program& p);
// One satellite's turn. Returns false when its key read found Escape.
bool tracking_step(Program& p, int sat);
// The first actions of every display step: serve a remembered F9, else a
// remembered F10, hold both latches again, then redraw when F9 asked for it.
void key_service_point(Program& p);
void toggle_view(Program& p);        // F9
void request_selection(Program& p);  // F10

// ---- The map screen (map_screen.cpp) ----------------------------------------
// The fixed parts of the view that graph_view selects.
void setup_tracking_screen(Program& p);
void reset_tracking_screen(Program& p);
// Sets p.tracking.map_x / map_y for a west longitude and a latitude (degrees).
void map_position(Program& p, float west_longitude, float latitude);
// Moves satellite sat's icon to (map_x, map_y), leaving a trail mark.
void plot_satellite(Program& p, int sat);
// The first column of a text of the given length centred on column c
// (c - length / 2, an exact half to the even column).
int centred_column(int c, int length);

// ---- The table view and the data line (table_view.cpp) ----------------------
void show_satellite(Program& p, int sat);
void ask_single_satellite(Program& p);
// The satellite's name as the name column shows it: trimmed, at most 14
// characters, and the column it starts in.
struct NameCell {
    std::string text;
    int column = 1;
};
NameCell name_cell(std::string_view sat_name);

inline constexpr std::string_view kTrackingRowPicture =
    "###   ###  #####    #####  ###.#   ###.#    ######";

}  // namespace zorp
