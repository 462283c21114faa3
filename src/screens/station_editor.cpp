// The ground station display and editor of the menu choice "G".
#include <cfloat>
#include <cmath>

#include "formats/station_file.h"
#include "pc/input.h"
#include "screens/menu.h"

namespace zorp {

namespace {

// Guards the narrowing to float in enter_new_data: a double beyond FLT_MAX has no float value. A
// NaN fails the comparison too, so it is refused.
bool fits_single(double v) { return std::fabs(v) <= double(FLT_MAX); }

// Prints the record as it stands in memory, so after a round of editing it shows the new values
// before they are saved.
void show_station(const StationScreen& p) {
    Output o = screen_output(p.pc);
    const Station& st = p.station;
    print_text(o, "Ground Station Identifier            : " + st.station_id, Sep::Eol);
    print_text(o, "Location name                        : " + st.station_location, Sep::Eol);
    print_formatted(o, "West longitude (degrees)             : +###.##", {double(st.west_longitude)});
    end_line(o);
    print_formatted(o, "Latitude (degrees)                   :  +##.##", {double(st.latitude)});
    end_line(o);
    print_formatted(o, "Height above Mean Sea Level (meters) :   #####", {double(st.height_m)});
    end_line(o);
    print_formatted(o, "Local time correction to UTC (hours) :  +##.##", {double(st.utc_correction)});
    end_line(o);
    end_line(o);
}

// A yes/no question: the question is printed again after any other key.
bool ask_yes_no(const StationScreen& p, std::string_view question) {
    Output o = screen_output(p.pc);
    for (;;) {
        print_text(o, question, Sep::Eol);
        const std::string k = wait_key(p.pc);
        if (k == "Y") return true;
        if (k == "N") return false;
        beep(p.pc);
    }
}

// The range a number of the record may take.
struct FieldRange {
    // Both ends are inclusive, and are compared after any rounding.
    double min, max;
    bool whole;  // rounded to a whole number (the height)
};
// East longitudes may be entered as negatives; enter_new_data folds them into 0 to 360 before they
// are shown or saved.
constexpr FieldRange kLongitude{-180, 360, false};
constexpr FieldRange kLatitude{-90, 90, false};
constexpr FieldRange kHeight{-9999, 32767, true};  // what the station screen's field shows
constexpr FieldRange kCorrection{-24, 24, false};

// Asks for one number of the record: an empty answer keeps the value; an
// answer that is not a number, or one outside the field's range, is refused
// with "Redo from start".
bool ask_station_number(const StationScreen& p, std::string_view prompt, const FieldRange& range, double& out) {
    // Returns true only when `out` received a new value; on an empty answer it returns false and
    // leaves `out` untouched.
    Output o = screen_output(p.pc);
    for (;;) {
        const std::string answer = trim(ask_text(p.pc, prompt, AskForm::Plain));
        if (answer.empty()) return false;
        bool overflow = false;
        // The number must span the whole trimmed answer, so trailing text such as "12x" is refused
        // rather than read as 12.
        const bool number = number_length(answer, true) == answer.size();
        double v = number ? number_value(answer, overflow) : 0;
        // Rounding comes before the range check so that the later cast to int16_t fits: 32767.4
        // becomes 32767 and passes, while 32767.5 becomes 32768 and is refused.
        if (range.whole) v = round_half_even(v);
        if (number && !overflow && v >= range.min && v <= range.max && fits_single(v)) {
            out = v;
            return true;
        }
        print_text(o, "Redo from start", Sep::Eol);
    }
}

// One round of questions, each accepted answer going straight into p.station. A further round
// therefore starts from the values just entered.
void enter_new_data(const StationScreen& p) {
    Output o = screen_output(p.pc);
    Station& st = p.station;
    end_line(o);
    print_text(o, "ENTER NEW DATA OR <RETURN> FOR UNCHANGED DATA", Sep::Eol);
    end_line(o);
    print_text(o, "Ground Station Identifier                    : ");
    std::string answer = trim(read_line(p.pc));
    if (!answer.empty()) st.station_id = answer;
    print_text(o, "Location of station                          : ");
    answer = trim(read_line(p.pc));
    if (!answer.empty()) st.station_location = answer;

    // Shared by the four numeric questions. It is read only after ask_station_number returned
    // true, so one field's number cannot leak into the next.
    double v = 0;
    end_line(o);
    print_text(o, "Longitude WEST of Greenwich (max +360) or East of Greenw. entered as -0 to -180",
               Sep::Eol);
    end_line(o);
    if (ask_station_number(p, "Enter (with decimals)                 : ", kLongitude, v))
        st.west_longitude = float(v);
    // Turns an east longitude into degrees west, e.g. -75.5 into 284.5. This also runs after an
    // empty answer, so a negative value already in the record is folded as well.
    if (st.west_longitude < 0) st.west_longitude = st.west_longitude + 360;

    end_line(o);
    print_text(o, "LATITUDE NORTH of Equator + (max 90) SOUTH of Equator - (max 90)", Sep::Eol);
    end_line(o);
    if (ask_station_number(p, "ENTER (With decimals)                 : ", kLatitude, v)) st.latitude = float(v);

    end_line(o);
    if (ask_station_number(p, "Station height above sea level in meters     : ", kHeight, v))
        st.height_m = int16_t(v);

    end_line(o);
    print_text(o, "Correction from local computer time to UTC", Sep::Eol);
    end_line(o);
    if (ask_station_number(p, "Enter (in hours with decimals)        : ", kCorrection, v))
        st.utc_correction = float(v);
}

}  // namespace

// Shows the record, runs rounds of enter_new_data until the user declines more, then writes the
// file once. Every way out leads to the station refresh, where the title and observing site are
// recomputed from the record.
Next edit_station(const StationScreen& p) {
    Output o = screen_output(p.pc);
    screen_clear(p.pc);
    print_text(o, "CURRENT GROUND STATION DATA", Sep::Eol);
    end_line(o);
    show_station(p);
    if (!ask_yes_no(p, "Do you want to CHANGE this DATA ? (Y/N)")) {
        end_line(o);
        print_text(o, "DATA NOT CHANGED", Sep::Eol);
        return Next::StationRefreshAndMenu;
    }
    do {
        enter_new_data(p);
        end_line(o);
        end_line(o);
        show_station(p);
    } while (ask_yes_no(p, "Do you want to make further changes ? (Y/N) "));

    // The result is the reason for a failure; an empty one means the file was written.
    const std::string reason = p.files.save_station(station_file_text(p.station));
    end_line(o);
    if (reason.empty()) {
        print_text(o, "DATA SAVED AS ZORPGRND.DAT", Sep::Eol);
    } else {
        print_text(o, "DATA NOT SAVED: " + reason, Sep::Eol);
        // Holds the failure message on the screen until a key is pressed. The edited values stay
        // in memory for this session.
        wait_key(p.pc);
    }
    return Next::StationRefreshAndMenu;
}

}  // namespace zorp
