// The element display of the main menu choice "S".
#include "frame/input.h"
#include "frame/output.h"
#include "frame/program.h"

namespace zorp {

namespace {

// Prints the names in slot order from 1 to sat_count, so an empty catalogue gives just the
// heading.
void list_satellites(Program& p, Output& o) {
    print_text(o, "Elements of the following satellites are available:", Sep::Eol);
    end_line(o);
    for (int i = 1; i <= p.cat.sat_count; ++i) print_text(o, p.cat.sat_name[i], Sep::Zone);
    end_line(o);
}

void show_element_set(Program& p, Output& o, int j) {
    const Catalogue& c = p.cat;
    screen_clear(p.pc);
    struct Line {
        const char* label;
        std::string value;  // in free format
    };
    // All values become text before any is printed, so the loop below handles one shape of row
    // whatever the field's type. The caller must pass j as an occupied slot, since nothing here
    // checks it.
    const Line lines[] = {
        {"Satellite       = ", c.sat_name[j]},
        {"Epoch year      = ", free_format_int(c.epoch_year[j])},
        {"Epoch day       = ", free_format_double(c.epoch_day[j])},
        {"Inclination     = ", free_format_double(c.inclination[j])},
        {"R.A.A.N.        = ", free_format_double(c.raan[j])},
        {"Eccentricity    = ", free_format_double(c.eccentricity[j])},
        {"Arg. of perigee = ", free_format_double(c.arg_perigee[j])},
        {"Mean anomaly    = ", free_format_double(c.mean_anomaly[j])},
        {"Mean motion     = ", free_format_double(c.mean_motion[j])},
        {"Epoch orbit no. = ", free_format_int(c.epoch_orbit[j])},
    };
    for (const Line& line : lines) {
        print_text(o, line.label);
        print_text(o, line.value, Sep::Eol);
    }
    print_text(o, "Beacon freq.    = ", Sep::Eol);
    end_line(o);
}

}  // namespace

// Compares whole names, so part of a name finds nothing. Only the catalogue's side is trimmed and
// put in capitals here, so the answer must come in that form already. Of two equal names the lower
// slot wins, and 0 can mean "not found" because slot 0 never holds a satellite.
int find_satellite(const Catalogue& cat, std::string_view answer_upper) {
    for (int i = 1; i <= cat.sat_count; ++i)
        if (to_upper(trim(cat.sat_name[i])) == answer_upper) return i;
    return 0;
}

Next show_elements(Program& p) {
    Output o = screen_output(p.pc);
    screen_clear(p.pc);
    // The outer loop lists the names again after each set shown, while the inner one repeats only
    // the question after an unknown name.
    for (;;) {
        list_satellites(p, o);
        int j = 0;
        for (;;) {
            end_line(o);
            const std::string answer = to_upper(trim(ask_text(p.pc, "Which satellite", AskForm::Question)));
            // An empty answer is the one way out of both loops, and it is tested before the search
            // so that it never counts as an unknown name.
            if (answer.empty()) return Next::MainMenu;
            j = find_satellite(p.cat, answer);
            if (j != 0) break;
            print_text(o, "Satellite not found.", Sep::Eol);
        }
        show_element_set(p, o, j);
    }
}

}  // namespace zorp
