// Each satellite's display step: its row of the table view, or the data
// line of the map view, and the question that picks one satellite there.
#include <string>
#include <string_view>

#include "pc/input.h"
#include "pc/pc.h"
#include "screens/tracking.h"

namespace zorp {

namespace {

// Names up to this length are centred on column 8; longer ones start in
// column 1, cut to kLongNameWidth so that column 14 stays blank before the
// azimuth.
constexpr int kCentredNameWidth = 12;
constexpr int kLongNameWidth = 13;
// Blanks that clear a row's value columns, the data line and the question row.
constexpr std::string_view kBlanks =
    "                                                                               ";
static_assert(kBlanks.size() == 79);

// The tracking row of a reading, from column 15.
void write_tracking_row(Output& o, const TrackingValues& v) {
    if (v.status != ModelStatus::Ok) {
        // No numbers from a model that gave none: its state instead.
        print_text(o, std::string("  ") + model_status_text(v.status));
        return;
    }
    print_formatted(o, kTrackingRowPicture,
                    {double(v.azimuth), double(v.elevation), v.range_km, v.height_km,
                     double(v.ssp_lat), double(v.ssp_west_lon), double(v.orbit.orbit_number)});
}

void write_name(const TrackingScreen& p, Output& o, int row, int sat, Sep sep) {
    const NameCell name = name_cell(p.cat.at(sat).sat_name());
    locate(p.pc, row, name.column);
    print_text(o, name.text, sep);
}

void show_in_table(const TrackingScreen& p, const TrackingState& t, int sat, const TrackingValues& v) {
    Pc& pc = p.pc;
    Output o = screen_output(pc);
    locate(pc, 2, 49);
    print_text(o, t.utc.utc_date_text, Sep::Eol);
    locate(pc, 2, 63);
    print_text(o, t.utc.utc_time_text, Sep::Eol);

    // Just above the horizon: the satellite is rising or about to set.
    if (v.status == ModelStatus::Ok && v.elevation > 0 && v.elevation < 1) beep(pc);

    const int row = sat + 6;
    if (row > 23) return;
    locate(pc, row, 15);
    print_text(o, kBlanks.substr(0, 50), Sep::Eol);
    write_name(p, o, row, sat, Sep::Eol);
    locate(pc, row, 15);
    write_tracking_row(o, v);
}

// The data line's word on an answer that chose no satellite, at most 68
// columns: "AO-9: 2 SATELLITES, F10 TO ASK AGAIN", "XYZ: NOT FOUND, F10 TO ASK AGAIN".
std::string selection_notice(const std::string& answer, const SatelliteChoice& choice) {
    const std::string tail = choice.outcome == ChoiceOutcome::Ambiguous
                                 ? ": " + std::to_string(choice.names.size()) + " SATELLITES, F10 TO ASK AGAIN"
                                 : ": NOT FOUND, F10 TO ASK AGAIN";
    std::string shown = answer;
    if (shown.size() + tail.size() > 68) shown = shown.substr(0, 68 - tail.size() - 3) + "...";
    return shown + tail;
}

void show_on_data_line(const TrackingScreen& p, TrackingState& t, int sat, const TrackingValues& v) {
    Pc& pc = p.pc;
    Output o = screen_output(pc);
    if (t.selection_state == Selection::QuestionDue) ask_single_satellite(p, t);
    if (t.selection_state == Selection::One) {
        if (to_upper(trim(p.cat.at(sat).sat_name())) != t.selected_name) return;
        locate(pc, 25, 69);
        print_text(o, "SELECTED");
    }
    // Nothing here ends a line, so the graphics screen never scrolls.
    locate(pc, 25, 1);
    print_text(o, kBlanks.substr(0, 68));
    write_name(p, o, 25, sat, Sep::None);
    locate(pc, 25, 15);
    write_tracking_row(o, v);
    locate(pc, 20, 48);
    print_text(o, t.utc.utc_time_text);
}

}  // namespace

NameCell name_cell(std::string_view sat_name) {
    NameCell cell;
    cell.text = trim(sat_name);
    if (int(cell.text.size()) > kCentredNameWidth) {
        if (int(cell.text.size()) > kLongNameWidth) cell.text.resize(kLongNameWidth);
        cell.column = 1;
    } else {
        cell.column = centred_column(8, int(cell.text.size()));
    }
    return cell;
}

void show_satellite(const TrackingScreen& p, TrackingState& t, int sat, const TrackingValues& v) {
    key_service_point(p, t);
    if (t.graph_view) {
        show_on_data_line(p, t, sat, v);
    } else {
        show_in_table(p, t, sat, v);
    }
}

void ask_single_satellite(const TrackingScreen& p, TrackingState& t) {
    Pc& pc = p.pc;
    Output o = screen_output(pc);
    locate(pc, 25, 1);
    print_text(o, kBlanks);
    locate(pc, 25, 1);
    const std::string answer =
        to_upper(trim(ask_text(pc, "WHICH SATELLITE? (CR FOR ALL)", AskForm::Question, true)));
    if (answer.empty()) {
        t.selection_state = Selection::All;
    } else {
        // An answer that names no satellite, or several, is kept as typed
        // (nothing is shown then) and the data line says why.
        SatelliteChoice choice;
        const int sat = choose_satellite(p.cat, answer, NameRule::Designations, &choice);
        t.selected_name = sat > 0 ? to_upper(trim(p.cat.at(sat).sat_name())) : answer;
        if (sat > 0) follow(p, t, t.selected_name);  // the rotator and radio follow it too
        t.selection_state = Selection::One;
        if (sat == 0) {
            mark_selected_satellite(p, t);
            locate(pc, 25, 1);
            print_text(o, kBlanks.substr(0, 68));
            locate(pc, 25, 1);
            print_text(o, selection_notice(answer, choice));
            return;
        }
    }
    mark_selected_satellite(p, t);
    locate(pc, 25, 1);
    print_text(o, kBlanks);
}

}  // namespace zorp
