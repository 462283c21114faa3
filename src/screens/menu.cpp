// Start-up, the station refresh and the main menu, and the dispatch loop.
#include "screens/menu.h"

#include <cmath>
#include <cstdlib>

#include "core/calendar.h"
#include "formats/classic_elements.h"
#include "formats/element_age.h"
#include "formats/errors.h"
#include "formats/map_image.h"
#include "formats/station_file.h"
#include "pc/input.h"
#include "screens/paging.h"
#include "screens/prediction.h"
#include "screens/tracking.h"

namespace zorp {

namespace {

// The start-up lines: on the screen (pausing before one would scroll off
// unread), each also handed to the app's files.
struct StartupLines {
    Pc& pc;
    ProgramFiles& files;
    // Initialised from pc, so it must stay declared after it. All lines share this one screen, so
    // its count of pauses covers the whole start-up.
    PagedScreen screen{pc};

    void line(const std::string& text) {
        Output o = screen_output(screen);
        print_text(o, text, Sep::Eol);
        files.echo_startup(text);
    }
    // Each line of a block of lines.
    void lines(const std::string& block) {
        // A final line feed adds no empty line: "a\nb\n" and "a\nb" both give two lines, and an
        // empty block gives none.
        size_t pos = 0;
        while (pos < block.size()) {
            const size_t lf = block.find('\n', pos);
            // Without a further line feed the length is far too large, and substr cuts it at the
            // end of the block.
            line(block.substr(pos, lf - pos));
            pos = lf == std::string::npos ? block.size() : lf + 1;
        }
    }
};

// A warning when the map image is missing or is not one (the map view itself
// still ends the program with "File not found" when the file is missing).
std::string map_file_warning(ProgramFiles& files) {
    std::string bytes;
    const FileReadError e = files.try_map_image(bytes);
    const std::string name(kMapFile);
    if (e.result == ReadResult::NotFound) {
        return "Warning:  " + name + " is missing: the map view (F9) cannot be shown.\n";
    }
    if (e.result != ReadResult::Ok) return "Warning:  " + read_error_text(e, name) + ".\n";
    if (!map_image_complete(bytes))
        return "Warning:  " + name + " is not a map image (a 7-byte header and 16384 bytes).\n";
    return "";
}

// The warning when the station's clock correction is not what this
// computer's time zone gives at the clock's reading; "" when they agree.
std::string clock_correction_warning(const Station& st, const LocalTime& now) {
    const double needed = zone_correction_hours(now);
    // A difference under 0.01 hour, 36 seconds, counts as agreement, so rounding in the stored
    // correction raises no warning.
    if (std::fabs(double(st.utc_correction) - needed) < 0.01) return "";
    return "Warning:  The station's clock correction is " + trim(free_format_single(st.utc_correction)) +
           " hours, but this computer's\ntime zone needs " + trim(free_format_double(needed)) +
           " hours. Press G to change it.";
}

}  // namespace

// Draws a large and a small plus sign and captures each as a block of 9 by 5 pixels centred on (4,
// 2), the offset plot_satellite subtracts to place it. This wipes the screen and leaves graphics
// mode on; main_menu sets text mode again.
void build_icons(Pc& pc, MapIcons& icons) {
    screen_clear(pc);
    set_graphics_mode(pc);
    draw_line(pc, 4, 0, 4, 4);
    draw_line(pc, 0, 2, 8, 2);
    capture_block(pc, 0, 0, 8, 4, icons.sat_icon);
    // A block combined with itself by exclusive-or becomes all zero, which erases the drawing.
    place_block(pc, 0, 0, icons.sat_icon, PutAction::Xor);
    screen_clear(pc);
    draw_line(pc, 4, 1, 4, 3);
    draw_line(pc, 3, 2, 5, 2);
    capture_block(pc, 0, 0, 8, 4, icons.trail_icon);
    place_block(pc, 0, 0, icons.trail_icon, PutAction::Xor);
}

// Loads elements and station and gathers the warnings. The order matters: the clock and age checks
// need the parsed station, and the icons come last because drawing them wipes the start-up lines.
Next program_start(Program& p) {
    SessionData& d = p.data;
    Pc& pc = p.dev.pc;
    ProgramFiles& files = *p.files;
    StartupLines out{pc, files};
    for (const std::string& note : d.startup_notes) out.line(note);
    const std::string element_file(kElementFile);
    out.line("Reading satellite elements from " + element_file);
    const ClassicElementFile& read = files.elements();
    d.cat = make_catalogue(read.sets, d.model);
    bool warned = !read.warnings.empty();
    out.lines(read.warnings);

    const LocalTime now = read_clock(pc);
    const int current_year = now.year;
    for (Satellite& s : d.cat.sats) {
        s.beacon_mhz = 0;
        // The previous year still passes: with the clock in 1991, elements of 1990 give no warning
        // and those of 1989 do.
        if (full_year(s.classic().epoch_year) < current_year - 1) {
            out.line("Warning:  Elements for satellite " + trim(s.sat_name()) + " are very old.");
            out.line("You should update your " + element_file + " file.");
            warned = true;
        }
    }

    std::string station_warnings;
    const std::string station_file(kStationFile);
    parse_station_text(d.station, files.station_text(), station_file, station_warnings);
    station_warnings += map_file_warning(files);
    const std::string clock_warning = clock_correction_warning(d.station, now);
    if (!clock_warning.empty()) station_warnings += clock_warning + "\n";
    // One line for the sets past the age limit now (the clock in UTC).
    {
        // The correction is the hours to add to local time: 13:00 with a correction of -1 is 12:00
        // UTC. Seconds are added so that the date can change as well.
        const UtcTime utc = add_seconds(utc_from_civil({now.year, now.month, now.day, now.hour, now.minute,
                                                        double(now.second)}),
                                        double(d.station.utc_correction) * 3600.0);
        std::vector<ElementSet> sets;
        std::vector<size_t> all;
        for (const Satellite& s : d.cat.sats) {
            // Collects the indexes 0, 1, 2 and so on, so that no set is left out of the age check.
            all.push_back(sets.size());
            sets.push_back(s.elements);
        }
        const OldSets old = find_old_sets(sets, all, utc, d.max_age_days);
        if (!old.old.empty()) station_warnings += old_sets_line(old, all.size(), d.max_age_days) + "\n";
    }
    out.lines(station_warnings);
    warned = warned || !station_warnings.empty();
    // The screen is about to be wiped, so unread lines need a stop. If paging has already paused,
    // the rest gets a pause of its own; if all fitted, the screen is held only when there was a
    // warning.
    if (out.screen.pauses() > 0) {
        // Lines were too many for the screen: the last of them are read at a pause too.
        out.screen.pause_if_unread();
    } else if (warned) {
        files.hold_screen();
    }

    build_icons(pc, p.screens.tracking.icons);
    return Next::StationRefreshAndMenu;
}

// Derives the title and the site from the station data, so a change to that data must pass through
// here before the other screens show it.
Next station_refresh_and_menu(SessionData& d) {
    d.station_title = station_title(d.station);
    d.site = make_classic_station(d.station);
    return Next::MainMenu;
}

Next main_menu(Pc& pc) {
    screen_clear(pc);
    set_text_mode(pc);
    // Both key latches go off each time the menu is drawn, so a setting from an earlier screen is
    // not carried through it.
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
    // The position in this string is the case number below, so S gives 2 and the two must change
    // together. An empty or longer key, like an unlisted letter, gives npos and ends in the
    // default case.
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
            // Comes back to the menu by way of the refresh, which redraws it.
            return Next::StationRefreshAndMenu;
    }
}

// Each screen runs to its end and returns the next one, so screens do not call one another and the
// stack does not grow with moves between them. They share state through p, which must outlive the
// loop.
void run_program(Program& p) {
    Next next = program_start(p);
    while (next != Next::End) {
        switch (next) {
            case Next::StationRefreshAndMenu: next = station_refresh_and_menu(p.data); break;
            case Next::MainMenu: next = main_menu(p.dev.pc); break;
            case Next::PredictionDialogue:
                next = run_prediction_dialogue(p.prediction_screen(), p.screens.prediction);
                break;
            case Next::PredictionReport:
                next = run_prediction_report(p.prediction_screen(), p.screens.prediction);
                break;
            case Next::RealtimeTracking:
                next = run_realtime_tracking(p.tracking_screen(), p.screens.tracking);
                break;
            case Next::ShowElements: next = show_elements({p.dev.pc, p.data.cat}); break;
            case Next::EditStation: next = edit_station({p.dev.pc, p.data.station, *p.files}); break;
            // The loop condition stops before this is reached; it completes the switch.
            case Next::End: break;
        }
    }
    present(p.dev.pc);
}

}  // namespace zorp
