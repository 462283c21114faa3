// Start-up, the station refresh and the main menu, and the dispatch loop.
#include <cstdio>
#include <cstdlib>

#include "frame/input.h"
#include "frame/output.h"
#include "frame/program.h"
#include "platform/errors.h"

namespace zorp {

namespace {

constexpr const char* kStationFile = "ZORPGRND.DAT";

void startup_line(Program& p, const std::string& line) {
    Output o = screen_output(p.pc);
    print_text(o, line, Sep::Eol);
    if (p.echo_startup) std::fprintf(stderr, "%s\n", line.c_str());
}

// Emits each line of a block of warning lines.
void startup_lines(Program& p, const std::string& lines) {
    // A text without a final line feed still gives its last line: find returns npos, the huge
    // length is cut to the rest by substr, and pos moves to the end. "a\nb" emits "a" with pos
    // going to 2, then "b". A final line feed adds no empty line.
    size_t pos = 0;
    while (pos < lines.size()) {
        const size_t lf = lines.find('\n', pos);
        startup_line(p, lines.substr(pos, lf - pos));
        pos = lf == std::string::npos ? lines.size() : lf + 1;
    }
}

// Each icon is drawn in the top left corner, captured into its block, and then wiped by an
// exclusive-or of the block with itself on the screen. The screen is left in graphics mode;
// main_menu sets text mode again.
void build_icons(Program& p) {
    Pc& pc = p.pc;
    screen_clear(pc);
    set_graphics_mode(pc);
    draw_line(pc, 4, 0, 4, 4);
    draw_line(pc, 0, 2, 8, 2);
    capture_block(pc, 0, 0, 8, 4, p.sat_icon);
    place_block(pc, 0, 0, p.sat_icon, PutAction::Xor);
    screen_clear(pc);
    draw_line(pc, 4, 1, 4, 3);
    draw_line(pc, 3, 2, 5, 2);
    capture_block(pc, 0, 0, 8, 4, p.trail_icon);
    place_block(pc, 0, 0, p.trail_icon, PutAction::Xor);
}

}  // namespace

Next program_start(Program& p) {
    p.cat = Catalogue{};
    p.element_file_name = "ZORP.TLE";
    startup_line(p, "Reading satellite elements from " + p.element_file_name);
    const std::string elements = read_data_file(p.paths, p.element_file_name);
    const ElementReadResult read = read_elements_text(p.cat, elements, p.element_file_name);
    p.cat.sat_count = read.count;
    // Warnings from the elements, their age and the station file all feed this one flag, so the
    // screen is held at most once, after the last of them.
    bool warned = !read.warnings.empty();
    startup_lines(p, read.warnings);

    const ClockReading now = read_clock(p.pc, false);
    // The year is read from the seventh character on, so the date must have six characters before
    // it: "01-15-1991" gives 1991.
    const int current_year = std::atoi(now.date.c_str() + 6);
    // Satellites are numbered from 1, which leaves 0 free to mean "none", as find_satellite
    // returns it.
    for (int i = 1; i <= p.cat.sat_count; ++i) {
        p.cat.beacon_mhz[i] = 0;
        // Only whole years are compared. In 1991 an epoch in 1990 passes, however early in that
        // year, and one in 1989 is reported.
        if (full_year(p.cat.epoch_year[i]) < current_year - 1) {
            startup_line(p, "Warning:  Elements for satellite " + trim(p.cat.sat_name[i]) +
                                " are very old.");
            startup_line(p, "You should update your " + p.element_file_name + " file.");
            warned = true;
        }
    }

    std::string station_warnings;
    parse_station_text(p.station, read_data_file(p.paths, kStationFile), kStationFile,
                       station_warnings);
    startup_lines(p, station_warnings);
    warned = warned || !station_warnings.empty();
    // The hold has to come before build_icons, which clears the screen and would wipe the warnings
    // before they could be read. Without a hold_screen function start-up runs straight on.
    if (warned && p.hold_screen) p.hold_screen(p);

    build_icons(p);
    return Next::StationRefreshAndMenu;
}

// Start-up and a wrong menu key both lead here, so the title and the geometry are derived afresh
// from the station's present values before the menu shows.
Next station_refresh_and_menu(Program& p) {
    update_station_title(p.station);
    derive_station_geometry(p.geometry, p.station.west_longitude, p.station.latitude,
                            p.station.height_m);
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
    p.menu_key = wait_key(pc);
    // The position in "PRSGD" is the case number below, so the two must change together: "G" is
    // found at 3 and leads to EditStation. An empty or two-character key is not looked up and
    // takes the default, as does an unlisted letter.
    const size_t choice = p.menu_key.size() == 1 ? std::string_view("PRSGD").find(p.menu_key[0])
                                                 : std::string_view::npos;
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
    Next next = program_start(p);
    // Functions never call one another to move on; each returns its successor, so the stack does
    // not grow however often the menu is visited. End is caught by the loop condition, and its
    // case only completes the switch.
    while (next != Next::End) {
        switch (next) {
            case Next::StationRefreshAndMenu: next = station_refresh_and_menu(p); break;
            case Next::MainMenu: next = main_menu(p); break;
            case Next::PredictionDialogue: next = run_prediction_dialogue(p); break;
            case Next::PredictionReport: next = run_prediction_report(p); break;
            case Next::RealtimeTracking: next = run_realtime_tracking(p); break;
            case Next::ShowElements: next = show_elements(p); break;
            case Next::EditStation: next = edit_station(p); break;
            case Next::End: break;
        }
    }
    present(p.pc);
}

}  // namespace zorp
