// The prediction run: beacon frequency, element block, the stepped report
// with its day pages and orbit lines, and the closing question.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "frame/input.h"
#include "platform/errors.h"
#include "prediction/prediction.h"

namespace zorp {

namespace {
constexpr char kPageMark[] = "\f\a";  // form feed, bell
}

// An answer of 0 keeps the current frequency; any other is rounded to a whole number. On false,
// out is left untouched and the caller asks again.
bool frequency_from_answer(double answer, int32_t current, int32_t& out) {
    if (answer == 0) {
        out = current;
        return true;
    }
    const double v = round_half_even(answer);
    // Written as a negated range test so that NaN, which fails both comparisons, is refused too;
    // converting a value outside int32_t would be undefined.
    if (!(v >= -2147483648.0 && v <= 2147483647.0)) return false;
    out = int32_t(v);
    return true;
}

// Rounds to whole seconds before splitting, so a carry reaches every field and no row shows 60
// seconds: day 10.999999 is 950399.9 s, becomes 950400 and gives day 11, 00:00:00.
RowTime row_time(double day_number) {
    const long long t = static_cast<long long>(round_half_even(day_number * 86400));
    RowTime rt;
    long long day = t / 86400, sec = t % 86400;
    // Division truncates towards zero, so one second before day 0 first gives day 0 and -1 s; this
    // makes it day -1, 23:59:59.
    if (sec < 0) {  // a time before day number 0 still counts whole days downwards
        sec += 86400;
        --day;
    }
    rt.whole_day = int32_t(day);
    rt.hour = int(sec / 3600);
    rt.minute = int(sec % 3600 / 60);
    rt.second = int(sec % 60);
    return rt;
}

// Day 1 is the first day of base_year, and a count past the year's end runs into the following
// years: day 400 from 1990 loses 365 and becomes day 35 of 1991.
std::string day_line_date(int32_t whole_day, int base_year) {
    int year = base_year;
    int day = whole_day;
    for (;;) {
        const int length = is_leap_year(int16_t(year)) ? 366 : 365;
        if (day <= length) break;
        day -= length;
        ++year;
    }
    // The loop has brought the day down to 366 or less, so a long run's large count is reduced
    // before it is narrowed to 16 bits.
    return date_text_from_day(int16_t(day), int16_t(year));
}

namespace {

// The type of reference picks the number format at compile time, so integer and floating-point
// catalogue fields share this row. A null starting leaves the third column blank, for values that
// have no starting figure.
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

void print_page_header(Program& p, int32_t whole_day, int base_year) {
    Output& o = p.report;
    const Station& st = p.station;
    PredictionState& r = p.prediction;
    emit(o, kPageMark);
    print_text(o, st.station_title);
    print_text(o, "   Lat.=");
    print_single(o, st.latitude);
    print_text(o, "  W.Long.=");
    print_single(o, st.west_longitude);
    print_text(o, "  Ht.=");
    print_int(o, st.height_m);
    // Counted in the shared prediction state, which write_report does not reset, so the numbering
    // does not restart by itself with another report.
    ++r.page_number;
    tab_to(o, 70);
    print_text(o, "Page # ");
    print_int(o, r.page_number, Sep::Eol);
    tab_to(o, 15);
    print_text(o, " - - - Minimum Elevation = ");
    print_double(o, r.min_elevation);
    print_text(o, "Deg. - - -", Sep::Eol);
    end_line(o);
    tab_to(o, 14);
    print_text(o, "- - - DAY #");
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
    return b + 2;
}

void write_row(Program& p, const RowTime& t) {
    Output& o = p.report;
    const Model& m = p.model;
    char time[8];
    char* e = put2(time, t.hour);
    e = put2(e, t.minute);
    *e++ = ':';
    e = put2(e, t.second);
    // The buffer has no terminating null, so its length is passed along: seven characters, such as
    // 0930:05.
    emit(o, std::string_view(time, size_t(e - time)));
    const double first[3] = {double(m.azimuth), double(m.elevation),
                             doppler_hz(m, p.cat, p.prediction.selected_sat)};
    emit(o, format_picture("   ###   ###  #####", first, 3));
    const double second[5] = {m.range_km, m.sat_radius - earth_radius, double(m.ssp_lat),
                              double(m.ssp_west_lon), double(m.phase)};
    emit(o, format_picture("    #####    #####  ###.#  ###.#  ###", second, 5));
    end_line(o);
}

}  // namespace

// Prints the element block, then steps through the time span and writes a row for each step at or
// above the minimum elevation. It moves r.end_day_number onto the epoch year's scale in place, so
// when the years differ each call needs an end day freshly set on the start year's scale.
void write_report(Program& p) {
    Output& o = p.report;
    PredictionState& r = p.prediction;
    Catalogue& cat = p.cat;
    Model& m = p.model;
    const int sat = r.selected_sat;

    // Element block
    end_line(o);
    print_text(o, "Orbital ELEMENTS for ");
    print_text(o, cat.sat_name[size_t(sat)], Sep::Eol);
    end_line(o);
    print_text(o, "Reference epoch = ");
    print_int(o, cat.epoch_year[size_t(sat)]);
    print_text(o, " +");
    print_double(o, cat.epoch_day[size_t(sat)], Sep::Eol);
    print_text(o, "Starting  epoch = ");
    print_int(o, r.start_year2);
    print_text(o, " +");
    print_double(o, r.start_day_number);
    print_text(o, " = ");
    print_text(o, r.start_label, Sep::Eol);
    end_line(o);
    print_text(o, "Parameter");
    tab_to(o, 20);
    print_text(o, "Reference");
    tab_to(o, 40);
    print_text(o, "Starting", Sep::Eol);

    // The time scale: a start in the year after the epoch year continues the
    // epoch year's count.
    const int step = epoch_year_step(r.start_year2, cat.epoch_year[size_t(sat)]);
    // With a step of 365, start day 5 becomes day 370. The end day moves by the same amount, and
    // base_year goes back one year so that day_line_date turns 370 into day 5 again.
    m.day_number = r.start_day_number + step;
    r.end_day_number += step;
    const double d0 = m.day_number;
    const int base_year = int(std::floor(r.start_year4)) - (step != 0 ? 1 : 0);

    // Starting values
    update_orbit_state(m, cat, sat);
    // The orbit number, mean anomaly, perigee and node printed from here on are those
    // update_orbit_state has just left in the model for the starting time.
    parameter_row_int(o, "Orbit Number ", cat.epoch_orbit[size_t(sat)], m.orbit_number);
    const double mean_anomaly_deg = rad_to_deg(m.mean_anomaly_now);
    parameter_row(o, "Mean Anomaly ", cat.mean_anomaly[size_t(sat)], &mean_anomaly_deg);
    parameter_row(o, "Inclination  ", cat.inclination[size_t(sat)], nullptr);
    parameter_row(o, "Eccentricity ", cat.eccentricity[size_t(sat)], nullptr);
    parameter_row(o, "Mean Motion  ", cat.mean_motion[size_t(sat)], nullptr);
    parameter_row(o, "S.M.A.,km    ", cat.semi_major_axis[size_t(sat)], nullptr);
    const double argp = m.arg_perigee_now, raan = m.raan_now;
    parameter_row(o, "Arg. Perigee ", cat.arg_perigee[size_t(sat)], &argp);
    parameter_row(o, "R. A. A. N.  ", cat.raan[size_t(sat)], &raan);
    parameter_row(o, "Freq.,MHz    ", cat.beacon_mhz[size_t(sat)], nullptr);
    // The first row's range rate is then taken over its own increment.
    compute_observation(m, cat, p.geometry, sat);

    // Stepping: step k lies at d0 + k increments.
    r.last_orbit = -1;
    r.last_day = -1;
    int32_t last_day = -1;  // whole days may exceed 16 bits on long runs
    // Counting starts at 1, so the starting instant itself gets no row: from day 10 with a step of
    // 0.01 the first is 10.01. Multiplying by k, rather than adding the step each time, keeps
    // rounding errors from piling up. The step must be positive or the end is not reached.
    for (long long k = 1;; ++k) {
        m.day_number = d0 + double(k) * r.step_days;
        const RowTime t = row_time(m.day_number);
        // A new day forgets both marks, but its page header waits for the first row that is high
        // enough, so a day without one takes no page.
        if (last_day != t.whole_day) {
            last_day = -1;
            r.last_orbit = -1;
        }
        // Both updates run before the elevation test, for steps without a row too, because the
        // range rate is taken over the increment since the previous observation.
        update_orbit_state(m, cat, sat);
        compute_observation(m, cat, p.geometry, sat);
        if (double(m.elevation) >= r.min_elevation) {
            // An orbit line precedes the first row of each page and each change of orbit number
            // within it.
            if (last_day != t.whole_day || m.orbit_number != r.last_orbit) {
                if (last_day != t.whole_day) {
                    print_page_header(p, t.whole_day, base_year);
                    last_day = t.whole_day;
                    print_text(o, " U.T.C.    AZ    EL  DOPPLER   RANGE   HEIGHT  LAT.  LONG.  PHASE",
                               Sep::Eol);
                    print_text(o, "HHMM:SS   deg   deg    Hz       km       km    deg    deg   <256>",
                               Sep::Eol);
                }
                tab_to(o, 21);
                print_text(o, "- - - ORBIT #");
                print_int(o, m.orbit_number);
                print_text(o, "- - -", Sep::Eol);
            }
            r.last_orbit = m.orbit_number;
            write_row(p, t);
        }
        // The copy in the shared state is cut to 16 bits; the comparisons above use the full local
        // value.
        r.last_day = int16_t(last_day);
        // Tested after the row, so at least one step is computed and the last may lie past the
        // end: from day 10 in steps of 0.3 to day 11, the run stops after 11.2. The tolerance,
        // about 0.09 ms, keeps a step that falls just short of the end through rounding from
        // adding another.
        if (!(m.day_number < r.end_day_number - 1e-9)) break;
    }

    // End of the report
    emit(o, kPageMark);
    end_line(o);
    flush_output(o);
}

// Asks for the frequency until it is usable, writes the report and returns the next screen. The
// frequency goes into the catalogue, so it becomes the default for later reports of this
// satellite. Y leaves the report channel open for another report; N closes it.
Next run_prediction_report(Program& p) {
    Pc& pc = p.pc;
    PredictionState& r = p.prediction;
    Output scr = screen_output(pc);
    const size_t sat = size_t(r.selected_sat);

    // Beacon frequency
    end_line(scr);
    print_text(scr, "Doppler calculated for frequ. = ");
    print_int(scr, p.cat.beacon_mhz[sat]);
    print_text(scr, " MHz", Sep::Eol);
    for (;;) {
        const double answer =
            ask_number(pc, " Change frequency to: (0 for default) ", AskForm::Plain, ItemKind::Double);
        int32_t mhz = 0;
        if (frequency_from_answer(answer, p.cat.beacon_mhz[sat], mhz)) {
            p.cat.beacon_mhz[sat] = mhz;
            break;
        }
        print_text(scr, "Redo from start", Sep::Eol);
    }

    try {
        write_report(p);
    } catch (const DeviceError& e) {
        return report_device_failure(p, e);
    }

    print_text(scr, "Do YOU have another INQUIRY  ?  (Y/N) ", Sep::Eol);
    end_line(scr);
    print_text(scr, "Else you return to the MAIN MENU !", Sep::Eol);
    end_line(scr);
    for (;;) {
        const std::string key = wait_key(pc);
        if (key == "Y") return Next::PredictionDialogue;
        if (key == "N") {
            try {
                // Closing can fail although all writes succeeded, so the reason is shown and a key
                // awaited before the main menu clears the screen.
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
