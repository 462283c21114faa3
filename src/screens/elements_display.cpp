// The element display of the main menu choice "S".
#include "pc/input.h"
#include "screens/menu.h"

namespace zorp {

namespace {

void list_satellites(const ElementsScreen& p, Output& o) {
    print_text(o, "Elements of the following satellites are available:", Sep::Eol);
    end_line(o);
    for (const Satellite& s : p.cat.sats) print_text(o, s.sat_name(), Sep::Zone);
    end_line(o);
}

void show_element_set(const ElementsScreen& p, Output& o, int j) {
    const Satellite& s = p.cat.at(j);
    const ClassicElements& c = s.classic();
    screen_clear(p.pc);
    struct Line {
        const char* label;
        std::string value;  // in free format
    };
    // Each value is turned into text here with the formatter for its type, so one loop can print
    // whole numbers and fractions alike.
    const Line lines[] = {
        {"Satellite       = ", s.sat_name()},
        {"Epoch year      = ", free_format_int(c.epoch_year)},
        {"Epoch day       = ", free_format_double(c.epoch_day)},
        {"Inclination     = ", free_format_double(c.inclination)},
        {"R.A.A.N.        = ", free_format_double(c.raan)},
        {"Eccentricity    = ", free_format_double(c.eccentricity)},
        {"Arg. of perigee = ", free_format_double(c.arg_perigee)},
        {"Mean anomaly    = ", free_format_double(c.mean_anomaly)},
        {"Mean motion     = ", free_format_double(c.mean_motion)},
        {"Epoch orbit no. = ", free_format_int(c.epoch_orbit)},
    };
    for (const Line& line : lines) {
        print_text(o, line.label);
        print_text(o, line.value, Sep::Eol);
    }
    print_text(o, "Beacon freq.    = ", Sep::Eol);
    end_line(o);
}

}  // namespace

// The outer loop lists the satellites again below the elements just shown, without clearing them;
// the inner one repeats the question until a satellite is found. An empty answer is the way back
// to the main menu.
Next show_elements(const ElementsScreen& p) {
    Output o = screen_output(p.pc);
    screen_clear(p.pc);
    for (;;) {
        list_satellites(p, o);
        int j = 0;
        for (;;) {
            end_line(o);
            // Trimmed before the test for empty, so an answer of blanks also leaves the screen.
            const std::string answer = to_upper(trim(ask_text(p.pc, "Which satellite", AskForm::Question)));
            if (answer.empty()) return Next::MainMenu;
            j = choose_satellite(p.cat, answer);
            // Satellite numbers start at 1, which leaves 0 free to mean that the answer did not
            // settle on one satellite.
            if (j != 0) break;
            print_text(o, "Satellite not found.", Sep::Eol);
        }
        show_element_set(p, o, j);
    }
}

}  // namespace zorp
