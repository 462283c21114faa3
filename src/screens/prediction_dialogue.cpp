// The prediction dialogue: start date and time, duration, increment, minimum
// elevation, output device and satellite; opens the report channel.
#include <cmath>
#include <limits>

#include "core/calendar.h"
#include "pc/input.h"
#include "screens/prediction.h"

namespace zorp {

// ---- Reading the answers ----------------------------------------------------

namespace {

// The length is checked before any character is read, so a short text gives false instead of a
// read past its end. Blanks and signs count as non-digits, which lets number_at subtract '0'
// without a check of its own.
bool digits_at(std::string_view s, size_t pos, size_t n) {
    if (pos + n > s.size()) return false;
    for (size_t i = pos; i < pos + n; ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

// Needs a range that digits_at has accepted. "07" gives 0 and then 0 * 10 + 7 = 7; the callers
// pass at most four digits, so the int cannot overflow.
int number_at(std::string_view s, size_t pos, size_t n) {
    int v = 0;
    for (size_t i = pos; i < pos + n; ++i) v = v * 10 + (s[i] - '0');
    return v;
}

}  // namespace

bool parse_start_date(std::string_view answer, StartDate& out) {
    // Exactly mm-dd-yy or mm-dd-yyyy.
    const std::string a = trim(answer);
    // The size test comes first, so a[2] and a[5] exist when they are read. The last digits_at
    // covers what remains, two or four characters; "3-1-91" is refused because each field needs
    // its leading zero.
    if (!(a.size() == 8 || a.size() == 10) || !digits_at(a, 0, 2) || a[2] != '-' ||
        !digits_at(a, 3, 2) || a[5] != '-' || !digits_at(a, 6, a.size() - 6))
        return false;
    const int month = number_at(a, 0, 2), day = number_at(a, 3, 2);
    // Counting from the end serves both forms: "03-02-91" and "03-02-1991" both give 91.
    const int year2 = number_at(a, a.size() - 2, 2);
    if (month < 1 || month > 12 || day < 1 || day > 31) return false;
    if (full_year(year2) < 1991) return false;
    // A four-digit year must be the year its last two digits stand for.
    if (a.size() == 10 && number_at(a, 6, 4) != full_year(year2)) return false;
    // The result is written only after every check has passed, so a refused answer leaves the
    // caller's values as they were.
    out.month = int16_t(month);
    out.day = int16_t(day);
    out.year2 = int16_t(year2);
    return true;
}

bool parse_hours_minutes(std::string_view answer, int max_hours, HoursMinutes& out) {
    // Exactly hh:mm.
    const std::string a = trim(answer);
    if (a.size() != 5 || !digits_at(a, 0, 2) || a[2] != ':' || !digits_at(a, 3, 2)) return false;
    const int hours = number_at(a, 0, 2), minutes = number_at(a, 3, 2);
    // Only the upper limits need a test, as a field of two digits cannot be negative. "24:00"
    // fails as a start time (limit 23) but passes as a duration (limit 99).
    if (hours > max_hours || minutes > 59) return false;
    out.hours = int16_t(hours);
    out.minutes = int16_t(minutes);
    return true;
}

// Must run before set_start_time: it assigns start_label afresh, where the time is then appended,
// and it sets the day to which the time is added.
void set_start_date(PredictionState& r, const StartDate& d) {
    r.start_year2 = d.year2;
    r.start_day_of_year = double(d.day + day_number_base(d.year2, d.month));
    r.start_year4 = double(full_year(d.year2));
    r.start_label = two_digits(d.year2) + "/" + two_digits(d.month) + "/" + two_digits(d.day) + " at ";
}

void set_start_time(PredictionState& r, const HoursMinutes& t) {
    // Hours and minutes become fractions of a day: 14:30 on day 132 gives 132 + 14/24 + 30/1440 =
    // 132.6041667. The divisors are doubles; integer division would drop the fractions.
    r.start_day_number = t.hours / 24.0 + r.start_day_of_year + t.minutes / 1440.0;
    r.start_label += two_digits(t.hours) + two_digits(t.minutes) + ":00 H";
}

// Builds on start_day_number, so the start time must be set first. 24:00 turns 132.6041667 into
// 133.6041667; the sum is not wrapped at the end of a year, since day_line_date carries the days
// over.
void set_duration(PredictionState& r, const HoursMinutes& d) {
    r.end_day_number = d.hours / 24.0 + r.start_day_number + d.minutes / 1440.0;
}

std::string day_of_year_line(const PredictionState& r) {
    return "    Day #" + free_format_double(r.start_day_of_year);
}

std::string period_line(const PredictionState& r) {
    return format_picture("    From ###.####### to ###.#######", {r.start_day_number, r.end_day_number});
}

// ---- The report channel -----------------------------------------------------

namespace {
// ctx must be the PrinterChannel that open_report_channel stored in drain_ctx. Emptying the buffer
// before the write keeps a failed text from being sent again by the next flush.
void drain_to_printer(void* ctx, std::string& bytes) {
    std::string out;
    out.swap(bytes);  // the buffer is empty afterwards, whether the write works or not
    printer_write(*static_cast<PrinterChannel*>(ctx), out);
}
}  // namespace

// The flags are cleared and the output is put back to the screen before the printer is touched. If
// the device then throws, the channel already counts as closed and another call returns at once.
void close_report_channel(const PredictionScreen& p) {
    ReportChannel& ch = p.report;
    if (!ch.open) return;
    ch.open = false;
    if (ch.is_printer) {
        ch.is_printer = false;
        Output o = std::move(ch.out);
        ch.out = screen_output(p.pc);
        try {
            // The buffered text has to reach the printer while it is still open, hence the flush
            // before the close.
            flush_output(o);
        } catch (const DeviceError&) {
            // After a failed flush the printer is still closed. A second error from that is
            // dropped, so that the rethrow below passes on the first one.
            try {
                printer_close(ch.printer);
            } catch (const DeviceError&) {
            }
            throw;
        }
        printer_close(ch.printer);
    }
}

// An exception leaving a noexcept function would end the program through std::terminate, so every
// kind is caught and turned into a message.
std::string finish_report_channel(const PredictionScreen& p) noexcept {
    try {
        close_report_channel(p);
        printer_close(p.report.printer);
    } catch (const DeviceError& e) {
        return e.what();
    } catch (...) {
        return "the printer could not be closed";
    }
    return "";
}

// The old channel is closed first, and open is set only at the end. When printer_open throws, the
// channel therefore stays marked as closed.
void open_report_channel(const PredictionScreen& p, bool printer) {
    close_report_channel(p);
    ReportChannel& ch = p.report;
    if (printer) {
        printer_open(ch.printer, p.paths, p.pc);
        ch.out = stream_output();
        ch.out.drain = drain_to_printer;
        ch.out.drain_ctx = &ch.printer;
    } else {
        // The channel owns the pager because its output goes on writing through it. write_report
        // also compares this pointer with the output's sink to see whether the pager is in use.
        ch.pager = std::make_unique<PagedScreen>(p.pc);
        ch.out = screen_output(*ch.pager);
    }
    ch.open = true;
    ch.is_printer = printer;
}

// Takes failures from opening as well as from the middle of a report, so the channel may be open
// or closed here. Another error while closing is ignored, as e is the one to be shown.
Next report_device_failure(const PredictionScreen& p, const DeviceError& e) {
    try {
        close_report_channel(p);
    } catch (const DeviceError&) {
    }
    p.report.open = false;
    p.report.is_printer = false;
    p.report.out = screen_output(p.pc);
    Output o = screen_output(p.pc);
    end_line(o);
    print_text(o, e.what(), Sep::Eol);
    print_text(o, "Press any key to return to the MAIN MENU.", Sep::Eol);
    wait_key(p.pc);
    return Next::MainMenu;
}

// ---- The dialogue -----------------------------------------------------------

Next run_prediction_dialogue(const PredictionScreen& p, PredictionState& r) {
    Pc& pc = p.pc;
    Output o = screen_output(pc);

    set_text_mode(pc);
    screen_clear(pc);

    // The satellite selection below ends only on a match, so with an empty catalogue the user
    // could never leave it.
    if (p.cat.count() <= 0) {
        print_text(o, "No satellites in ZORP.TLE.", Sep::Eol);
        wait_key(pc);
        return Next::MainMenu;
    }

    // Start date
    StartDate date;
    for (;;) {
        print_text(o, "Enter start date (mm-dd-yy):  ");
        if (parse_start_date(read_line_upper(pc), date)) break;
    }
    set_start_date(r, date);
    print_text(o, day_of_year_line(r), Sep::Eol);
    end_line(o);

    // Start time
    HoursMinutes hm;
    print_text(o, "Enter start time (hh:mm):  ");
    // hm is reused for the duration. That works because each loop is left only after a successful
    // parse, which sets both fields.
    while (!parse_start_time(read_line_upper(pc), hm)) {
        print_text(o, "Valid format is:  hh:mm", Sep::Eol);
        print_text(o, "Re-enter:  ");
    }
    set_start_time(r, hm);

    // Duration
    print_text(o, "Enter duration in hours and minutes (hh:mm):  ");
    while (!parse_duration(read_line_upper(pc), hm)) {
        print_text(o, "Valid format is:  hh:mm", Sep::Eol);
        print_text(o, "Re-enter:  ");
    }
    set_duration(r, hm);
    emit(o, period_line(r));
    end_line(o);

    // Time increment
    double increment = 0;
    // Zero and negative increments are asked for again, so that the step is positive and time
    // moves forward.
    do {
        print_text(o, "Enter time increment (minutes):  ");
        increment = ask_number(pc, "", AskForm::Question, ItemKind::Int16);
    } while (increment <= 0);
    r.step_days = increment / 1440;

    // Minimum elevation
    end_line(o);
    r.min_elevation = ask_number(pc, "MINIMUM ELEVATION ? (DEFAULT 0) Deg. = ", AskForm::Plain,
                                 ItemKind::Double);

    // Output device
    std::string device;
    for (;;) {
        end_line(o);
        device = to_upper(ask_text(pc, "Output to Printer (P) or Screen (S) ?-->", AskForm::Plain));
        if (device == "P" || device == "S") break;
        beep(pc);
    }

    // Report channel
    const bool printer = device == "P";
    // A device that cannot be opened ends the dialogue here, before a satellite has been chosen.
    try {
        open_report_channel(p, printer);
    } catch (const DeviceError& e) {
        return report_device_failure(p, e);
    }
    if (printer) {
        print_text(o, "Put the printer on-line and align the page,", Sep::Eol);
        print_text(o, "then press any key when ready.", Sep::Eol);
        wait_key(pc);
    }

    // Satellite selection
    screen_clear(pc);
    print_text(o, "SATELLITE SELECTION MENU", Sep::Eol);
    end_line(o);
    for (const Satellite& s : p.cat.sats) print_text(o, s.sat_name(), Sep::Zone);
    end_line(o);
    for (;;) {
        end_line(o);
        const std::string answer = ask_text(pc, "SELECT satellite >", AskForm::Plain);
        const int sat = choose_satellite(p.cat, answer, NameRule::ExactName);
        if (sat > 0) {
            // Set only on a match, so the report is reached with every field of the request
            // filled; the report looks the satellite up in the catalogue by this number.
            r.selected_sat = int16_t(sat);
            return Next::PredictionReport;
        }
        print_text(o, "Satellite not found.", Sep::Eol);
    }
}

}  // namespace zorp
