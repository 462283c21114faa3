// The prediction run: beacon frequency, element block, the stepped report
// with its day pages and orbit lines, and the closing question.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "core/calendar.h"
#include "core/classic_constants.h"
#include "pc/input.h"
#include "screens/prediction.h"

namespace zorp {

namespace {
constexpr char kPageMark[] = "\f\a";  // form feed, bell
}

// Exactly 0 is tested before rounding: 0 keeps the current value, while 0.4 rounds to 0 and is
// stored as 0. 144.5 becomes 144 and 145.5 becomes 146.
bool frequency_from_answer(double answer, int32_t current, int32_t& out) {
    if (answer == 0) {
        out = current;
        return true;
    }
    const double v = round_half_even(answer);
    // Written as a negated range so that NaN, which fails every comparison, is refused too. The
    // test must precede the cast, which is undefined for a double outside the int32_t range.
    if (!(v >= -2147483648.0 && v <= 2147483647.0)) return false;
    out = int32_t(v);
    return true;
}

// With base year 1991, day 366 exceeds 365 and becomes day 1 of 1992, while day 0 becomes day 365
// of 1990. After both loops the day lies within its year, so it fits int16_t.
std::string day_line_date(int32_t whole_day, int base_year) {
    int year = base_year;
    int day = whole_day;
    while (day < 1) {  // before the base year
        // Going back, the year changes first, because the days to add are those of the year being
        // entered. Going forward, the length of the year being left is subtracted before the year
        // changes.
        --year;
        day += days_in_year(year);
    }
    while (day > days_in_year(year)) {
        day -= days_in_year(year);
        ++year;
    }
    return date_text_from_day(int16_t(day), int16_t(year));
}

namespace {

// The type of reference decides at compile time whether it prints as a floating-point or a whole
// number. A null starting leaves the second column empty, so no number has to stand for "no
// value".
void parameter_row(Output& o, const char* label, auto reference, const double* starting) {
    print_text(o, label);
    tab_to(o, 20);
    if constexpr (std::is_floating_point_v<decltype(reference)>) {
        print_double(o, reference);
    } else {
        print_int(o, long(reference));
    }
    if (starting) {
        tab_to(o, 40);
        print_double(o, *starting);
    }
    end_line(o);
}

void parameter_row_int(Output& o, const char* label, long reference, long starting) {
    print_text(o, label);
    tab_to(o, 20);
    print_int(o, reference);
    tab_to(o, 40);
    print_int(o, starting);
    end_line(o);
}

void print_page_header(const PredictionScreen& p, const PredictionState& r, int32_t whole_day, int base_year) {
    Output& o = p.report.out;
    const Station& st = p.station;
    // The mark comes before the title, so on the paged screen the pause for unread lines happens
    // before the new page replaces the old one.
    emit(o, kPageMark);
    print_text(o, p.station_title);
    print_text(o, "   Lat.=");
    print_single(o, st.latitude);
    print_text(o, "  W.Long.=");
    print_single(o, st.west_longitude);
    print_text(o, "  Ht.=");
    print_int(o, st.height_m);
    // The count belongs to the report channel and write_report does not reset it, so the page
    // numbers run on from one report to the next.
    ++p.report.page_number;
    tab_to(o, 70);
    print_text(o, "Page # ");
    print_int(o, p.report.page_number, Sep::Eol);
    tab_to(o, 15);
    print_text(o, " - - - Minimum Elevation = ");
    print_double(o, r.min_elevation);
    print_text(o, "Deg. - - -", Sep::Eol);
    end_line(o);
    tab_to(o, 14);
    print_text(o, "- - - DAY #");
    // Prints the running count, which can exceed the length of a year; the date beside it is
    // carried over. Day 366 from 1991 stands next to the date of 1 January 1992.
    print_int(o, whole_day);
    print_text(o, "- - -  ");
    print_text(o, day_line_date(whole_day, base_year));
    print_text(o, "  - - -", Sep::Eol);
    end_line(o);
}

// Two digits of 0..99 into a buffer.
inline char* put2(char* b, int n) {
    b[0] = char('0' + n / 10);
    b[1] = char('0' + n % 10);
    // Returning the position after the two digits lets the calls be chained.
    return b + 2;
}

void write_row(Output& o, const PredictionRow& row, int32_t beacon_mhz) {
    const RowTime& t = row.time;
    // Seven characters are used, as in "1430:05", matching the heading HHMM:SS. No terminating
    // zero is needed because the string_view carries the length.
    char time[8];
    char* e = put2(time, t.hour);
    e = put2(e, t.minute);
    *e++ = ':';
    e = put2(e, t.second);
    emit(o, std::string_view(time, size_t(e - time)));
    // The order of the values must follow the columns of the picture and of the heading in
    // write_report. The beacon frequency goes from MHz to Hz, so the shift comes out in Hz.
    const double first[3] = {double(row.azimuth), double(row.elevation),
                             doppler_shift_hz(double(beacon_mhz) * 1e6, row.range_rate, light_speed)};
    emit(o, format_picture("   ###   ###  #####", first, 3));
    const double second[5] = {row.range_km, row.height_km, double(row.ssp_lat),
                              double(row.ssp_west_lon), double(row.phase)};
    emit(o, format_picture("    #####    #####  ###.#  ###.#  ###", second, 5));
    end_line(o);
}

}  // namespace

// Writes to whichever device the channel has open and does not catch DeviceError, which is left to
// run_prediction_report.
void write_report(const PredictionScreen& p, const PredictionState& r) {
    Output& o = p.report.out;
    // On the screen each report pauses anew before lines are lost.
    if (p.report.pager && o.sink == p.report.pager.get()) p.report.pager->begin();
    const Satellite& sat = p.cat.at(r.selected_sat);
    const ClassicElements& el = sat.classic();

    // Element block
    end_line(o);
    print_text(o, "Orbital ELEMENTS for ");
    print_text(o, sat.sat_name(), Sep::Eol);
    end_line(o);
    print_text(o, "Reference epoch = ");
    print_int(o, el.epoch_year);
    print_text(o, " +");
    print_double(o, el.epoch_day, Sep::Eol);
    print_text(o, "Starting  epoch = ");
    print_int(o, r.start_year2);
    print_text(o, " +");
    // This is the day in the start year's own count, to match the year printed before it; the
    // offset to the epoch year is added only to the plan below.
    print_double(o, r.start_day_number);
    print_text(o, " = ");
    print_text(o, r.start_label, Sep::Eol);
    end_line(o);
    print_text(o, "Parameter");
    tab_to(o, 20);
    print_text(o, "Reference");
    tab_to(o, 40);
    print_text(o, "Starting", Sep::Eol);

    // The time scale: the count goes on from the epoch year, across any
    // number of years.
    const int step = epoch_year_offset(r.start_year2, el.epoch_year);
    PredictionPlan plan;
    // Both ends get the same offset, so the duration is unchanged. With an epoch year of 1991 and
    // an offset of 365, day 61 becomes 426, which day_line_date turns back into day 61 of 1992.
    plan.start_day_number = r.start_day_number + step;
    plan.end_day_number = r.end_day_number + step;
    plan.step_days = r.step_days;
    plan.min_elevation = r.min_elevation;
    // Days count from 1 January of the year the count started in.
    const int base_year = step != 0 ? full_year(el.epoch_year) : int(std::floor(r.start_year4));
    // The rows are all computed before the first is printed. If the model stops early, the loop
    // prints the rows it did give and the reason follows them.
    const PredictionSteps steps = step_prediction(*sat.model, p.site, plan);

    // Starting values
    const OrbitValues& start = steps.starting;
    parameter_row_int(o, "Orbit Number ", el.epoch_orbit, start.orbit_number);
    // The model's mean anomaly is in radians and needs converting to stand beside the reference
    // value. It is held in a variable because parameter_row takes an address.
    const double mean_anomaly_deg = rad_to_deg(start.mean_anomaly);
    parameter_row(o, "Mean Anomaly ", el.mean_anomaly, &mean_anomaly_deg);
    parameter_row(o, "Inclination  ", el.inclination, nullptr);
    parameter_row(o, "Eccentricity ", el.eccentricity, nullptr);
    parameter_row(o, "Mean Motion  ", el.mean_motion, nullptr);
    parameter_row(o, "S.M.A.,km    ", start.semi_major_axis, nullptr);
    parameter_row(o, "Arg. Perigee ", el.arg_perigee, &start.arg_perigee);
    parameter_row(o, "R. A. A. N.  ", el.raan, &start.raan);
    parameter_row(o, "Freq.,MHz    ", sat.beacon_mhz, nullptr);

    // The rows, with a page header for each new day and an orbit line for each new orbit.
    for (const PredictionRow& row : steps.rows) {
        // The header precedes the orbit line, so when both fall on the same row the orbit line
        // stands on the new page, under its column headings.
        if (row.page_header) {
            print_page_header(p, r, row.time.whole_day, base_year);
            print_text(o, " U.T.C.    AZ    EL  DOPPLER   RANGE   HEIGHT  LAT.  LONG.  PHASE",
                       Sep::Eol);
            print_text(o, "HHMM:SS   deg   deg    Hz       km       km    deg    deg   <256>",
                       Sep::Eol);
        }
        if (row.orbit_line) {
            tab_to(o, 21);
            print_text(o, "- - - ORBIT #");
            print_int(o, row.orbit_number);
            print_text(o, "- - -", Sep::Eol);
        }
        write_row(o, row, sat.beacon_mhz);
    }
    if (steps.stopped != ModelStatus::Ok) {
        // The model gave no more: say why instead of numbers.
        tab_to(o, 21);
        print_text(o, std::string("- - - ") + model_status_text(steps.stopped) + " (" +
                          steps.stopped_reason + ") - - -",
                   Sep::Eol);
    }

    // End of the report
    emit(o, kPageMark);
    end_line(o);
    // Sends what is still buffered now, so that a printer failure is thrown inside the caller's
    // try and not at some later close.
    flush_output(o);
}

Next run_prediction_report(const PredictionScreen& p, PredictionState& r) {
    Pc& pc = p.pc;
    Output scr = screen_output(pc);
    // A reference into the catalogue, so a changed frequency is used by write_report and stays as
    // the default for the next inquiry.
    Satellite& sat = p.cat.at(r.selected_sat);

    // Beacon frequency
    end_line(scr);
    print_text(scr, "Doppler calculated for frequ. = ");
    print_int(scr, sat.beacon_mhz);
    print_text(scr, " MHz", Sep::Eol);
    for (;;) {
        const double answer =
            ask_number(pc, " Change frequency to: (0 for default) ", AskForm::Plain, ItemKind::Double);
        int32_t mhz = 0;
        if (frequency_from_answer(answer, sat.beacon_mhz, mhz)) {
            sat.beacon_mhz = mhz;
            break;
        }
        print_text(scr, "Redo from start", Sep::Eol);
    }

    try {
        write_report(p, r);
    } catch (const DeviceError& e) {
        return report_device_failure(p, e);
    }

    print_text(scr, "Do YOU have another INQUIRY  ?  (Y/N) ", Sep::Eol);
    end_line(scr);
    print_text(scr, "Else you return to the MAIN MENU !", Sep::Eol);
    end_line(scr);
    for (;;) {
        const std::string key = wait_key(pc);
        // The channel stays open here; the next open_report_channel closes it before opening the
        // device then chosen.
        if (key == "Y") return Next::PredictionDialogue;
        if (key == "N") {
            // A failure to close is only shown, and the main menu follows either way.
            // close_report_channel has already marked the channel as closed and put its output
            // back to the screen.
            try {
                close_report_channel(p);
            } catch (const DeviceError& e) {
                print_text(scr, e.what(), Sep::Eol);
                print_text(scr, "Press any key to return to the MAIN MENU.", Sep::Eol);
                wait_key(pc);
            }
            return Next::MainMenu;
        }
        beep(pc);
    }
}

}  // namespace zorp
