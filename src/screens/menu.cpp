// Start-up, the station refresh and the main menu, and the dispatch loop.
#include "screens/menu.h"

#include <cstdio>
#include <cstdlib>

#include "core/calendar.h"
#include "formats/classic_elements.h"
#include "formats/errors.h"
#include "formats/station_file.h"
#include "pc/input.h"
#include "screens/prediction.h"
#include "screens/tracking.h"

namespace zorp {

namespace {

void startup_line(Program& p, const std::string& line) {
    Output o = screen_output(p.pc);
    print_text(o, line, Sep::Eol);
    if (p.echo_startup) std::fprintf(stderr, "%s\n", line.c_str());
}

// Emits each line of a block of warning lines.
void startup_lines(Program& p, const std::string& lines) {
    size_t pos = 0;
    while (pos < lines.size()) {
        const size_t lf = lines.find('\n', pos);
        startup_line(p, lines.substr(pos, lf - pos));
        pos = lf == std::string::npos ? lines.size() : lf + 1;
    }
}

}  // namespace

void build_icons(Pc& pc, MapIcons& icons) {
    screen_clear(pc);
    set_graphics_mode(pc);
    draw_line(pc, 4, 0, 4, 4);
    draw_line(pc, 0, 2, 8, 2);
    capture_block(pc, 0, 0, 8, 4, icons.sat_icon);
    place_block(pc, 0, 0, icons.sat_icon, PutAction::Xor);
    screen_clear(pc);
    draw_line(pc, 4, 1, 4, 3);
    draw_line(pc, 3, 2, 5, 2);
    capture_block(pc, 0, 0, 8, 4, icons.trail_icon);
    place_block(pc, 0, 0, icons.trail_icon, PutAction::Xor);
}

Next program_start(Program& p) {
    const std::string element_file(kElementFile);
    startup_line(p, "Reading satellite elements from " + element_file);
    const ClassicElementFile read =
        read_elements_text(read_data_file(p.paths, kElementFile), element_file);
    p.cat = make_catalogue(read.sets);
    bool warned = !read.warnings.empty();
    startup_lines(p, read.warnings);

    const ClockReading now = read_clock(p.pc, false);
    const int current_year = now.local.year;
    for (Satellite& s : p.cat.sats) {
        s.beacon_mhz = 0;
        if (full_year(s.classic().epoch_year) < current_year - 1) {
            startup_line(p, "Warning:  Elements for satellite " + trim(s.sat_name()) +
                                " are very old.");
            startup_line(p, "You should update your " + element_file + " file.");
            warned = true;
        }
    }

    std::string station_warnings;
    const std::string station_file(kStationFile);
    parse_station_text(p.station, read_data_file(p.paths, kStationFile), station_file,
                       station_warnings);
    startup_lines(p, station_warnings);
    warned = warned || !station_warnings.empty();
    if (warned && p.hold_screen) p.hold_screen(p);

    build_icons(p.pc, p.icons);
    return Next::StationRefreshAndMenu;
}

Next station_refresh_and_menu(Program& p) {
    p.station_title = station_title(p.station);
    p.geometry = derive_station_geometry(p.station);
    return Next::MainMenu;
}

Next main_menu(Program& p) {
    Pc& pc = p.pc;
    screen_clear(pc);
    set_text_mode(pc);
    set_latch(pc, scan::F9, LatchState::Off);
    set_latch(pc, scan::F10, LatchState::Off);
    static constexpr const char* lines[18] = {
        "                        ZORP90 - Version 1989-91",
        "",
        "======================================================================",
        "",
        "            SELECT ONE OF THE FOLLOWING OPTIONS:",
        "",
        " (P) ORBITAL PREDICTION PROGRAM",
        "",
        " (R) REALTIME TRACKING AND HIGH RESOLUTION SCREEN",
        "",
        " (S) Display ELEMENTS OF SATELLITES",
        "",
        " (G) CHANGE OR ENTER GROUNDSTATION DATA",
        "",
        " (D) RETURN TO DOS",
        "",
        "",
        "ENTER SELECTION (P,R,C,G,D)--> ",
    };
    Output o = screen_output(pc);
    for (const char* line : lines) print_text(o, line, Sep::Eol);
    const std::string key = wait_key(pc);
    const size_t choice =
        key.size() == 1 ? std::string_view("PRSGD").find(key[0]) : std::string_view::npos;
    switch (choice) {
        case 0: return Next::PredictionDialogue;
        case 1: return Next::RealtimeTracking;
        case 2: return Next::ShowElements;
        case 3: return Next::EditStation;
        case 4: return Next::End;
        default:
            beep(pc);
            return Next::StationRefreshAndMenu;
    }
}

void run_program(Program& p) {
    // Each screen's own state, kept from one visit to the next.
    TrackingState tracking;
    PredictionState prediction;
    Next next = program_start(p);
    while (next != Next::End) {
        switch (next) {
            case Next::StationRefreshAndMenu: next = station_refresh_and_menu(p); break;
            case Next::MainMenu: next = main_menu(p); break;
            case Next::PredictionDialogue: next = run_prediction_dialogue(p, prediction); break;
            case Next::PredictionReport: next = run_prediction_report(p, prediction); break;
            case Next::RealtimeTracking: next = run_realtime_tracking(p, tracking); break;
            case Next::ShowElements: next = show_elements(p); break;
            case Next::EditStation: next = edit_station(p); break;
            case Next::End: break;
        }
    }
    present(p.pc);
}

}  // namespace zorp
