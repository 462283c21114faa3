// The program-wide state and the dispatch between the menu and the functions.
#pragma once
#include <cstdint>
#include <string>

#include "data/catalogue.h"
#include "data/station.h"
#include "frame/output.h"
#include "model/model.h"
#include "platform/devices.h"
#include "platform/pc.h"

namespace zorp {

// Where control goes next: each function names the next one to enter.
enum class Next {
    StationRefreshAndMenu,
    MainMenu,
    PredictionDialogue,
    PredictionReport,
    RealtimeTracking,
    ShowElements,
    EditStation,
    End,
};

// The tracking state (real-time tracking).
struct TrackingState {
    bool graph_view = false;
    int selection_state = 0;  // 0 all, 1 question due, 2 one selected
    std::string selected_name;
    bool redraw_pending = false;
    bool icon_pos_valid = false;
    std::string last_key;
    int16_t sat = 0;
    int16_t map_x = 0, map_y = 0;
    // Per satellite: its icon stands on the current map.
    std::array<bool, Catalogue::N + 1> icon_on_map{};
};

// The prediction request and the values of a prediction run.
struct PredictionState {
    int16_t start_year2 = 0;
    double start_year4 = 0;
    double start_day_of_year = 0;
    double start_day_number = 0;
    double end_day_number = 0;
    double step_days = 0;
    double min_elevation = 0;
    std::string start_label;
    int16_t selected_sat = 0;
    int16_t last_day = -1;
    int32_t last_orbit = -1;
    int16_t page_number = 0;
    bool channel_open = false;
    bool channel_is_printer = false;
};

struct Program {
    Pc pc;
    DataPaths paths;
    std::string element_file_name = "ZORP.TLE";
    Catalogue cat;
    Station station;
    StationGeometry geometry;
    Model model;
    UtcClock utc;
    std::string menu_key;
    PixelBlock sat_icon, trail_icon, icon_background;
    TrackingState tracking;
    PredictionState prediction;
    Output report;           // the report channel
    PrinterChannel printer;  // behind "prn:"
    // Start-up lines are copied to standard error (scripted mode).
    bool echo_startup = false;
    // Called after start-up printed a warning, so that it can be read.
    void (*hold_screen)(Program&) = nullptr;
};

// The functions of the program, each returning the next one to enter.
Next program_start(Program& p);
Next station_refresh_and_menu(Program& p);
Next main_menu(Program& p);
Next show_elements(Program& p);
Next edit_station(Program& p);
Next run_prediction_dialogue(Program& p);
Next run_prediction_report(Program& p);
Next run_realtime_tracking(Program& p);

// The first satellite whose trimmed upper-case name equals the answer; 0 if none.
int find_satellite(const Catalogue& cat, std::string_view answer_upper);

// Runs the dispatch loop from start-up until the program ends.
void run_program(Program& p);

}  // namespace zorp
