// The element display of the main menu choice "S".
#include "frame/input.h"
#include "frame/output.h"
#include "frame/program.h"

namespace zorp {

namespace {

void list_satellites(Program& p, Output& o) {
    print_text(o, "Elements of the following satellites are available:", Sep::Eol);
    end_line(o);
    for (int i = 1; i <= p.cat.sat_count; ++i) print_text(o, p.cat.sat_name[i], Sep::Zone);
    end_line(o);
}

void show_element_set(Program& p, Output& o, int j) {
    const Catalogue& c = p.cat;
    screen_clear(p.pc);
    print_text(o, "Satellite       = ");
    print_text(o, c.sat_name[j], Sep::Eol);
    print_text(o, "Epoch year      = ");
    print_int(o, c.epoch_year[j], Sep::Eol);
    print_text(o, "Epoch day       = ");
    print_double(o, c.epoch_day[j], Sep::Eol);
    print_text(o, "Inclination     = ");
    print_double(o, c.inclination[j], Sep::Eol);
    print_text(o, "R.A.A.N.        = ");
    print_double(o, c.raan[j], Sep::Eol);
    print_text(o, "Eccentricity    = ");
    print_double(o, c.eccentricity[j], Sep::Eol);
    print_text(o, "Arg. of perigee = ");
    print_double(o, c.arg_perigee[j], Sep::Eol);
    print_text(o, "Mean anomaly    = ");
    print_double(o, c.mean_anomaly[j], Sep::Eol);
    print_text(o, "Mean motion     = ");
    print_double(o, c.mean_motion[j], Sep::Eol);
    print_text(o, "Epoch orbit no. = ");
    print_int(o, c.epoch_orbit[j], Sep::Eol);
    print_text(o, "Beacon freq.    = ", Sep::Eol);
    end_line(o);
}

}  // namespace

int find_satellite(const Catalogue& cat, std::string_view answer_upper) {
    for (int i = 1; i <= cat.sat_count; ++i)
        if (to_upper(trim(cat.sat_name[i])) == answer_upper) return i;
    return 0;
}

Next show_elements(Program& p) {
    Output o = screen_output(p.pc);
    screen_clear(p.pc);
    for (;;) {
        list_satellites(p, o);
        int j = 0;
        for (;;) {
            end_line(o);
            const std::string answer = to_upper(trim(ask_text(p.pc, "Which satellite", AskForm::Question)));
            if (answer.empty()) return Next::MainMenu;
            j = find_satellite(p.cat, answer);
            if (j != 0) break;
            print_text(o, "Satellite not found.", Sep::Eol);
        }
        show_element_set(p, o, j);
    }
}

}  // namespace zorp
