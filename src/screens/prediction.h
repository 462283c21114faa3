// Pass prediction: the dialogue that collects a prediction request and the
// stepped report on the screen or the printer.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "core/prediction_steps.h"
#include "formats/errors.h"
#include "formats/text_writer.h"
#include "screens/session.h"

namespace zorp {

// The prediction request the dialogue collects, kept until the next inquiry
// overwrites it.
struct PredictionState {
    int16_t start_year2 = 0;
    double start_year4 = 0;
    double start_day_of_year = 0;
    double start_day_number = 0;
    double end_day_number = 0;
    double step_days = 0;
    double min_elevation = 0;
    std::string start_label;
    int16_t selected_sat = 0;
};

// What the prediction screens are handed: the emulated PC, the session's
// data (the report changes a satellite's beacon frequency) and the report
// channel with the printer behind it.
struct PredictionScreen {
    Pc& pc;
    Catalogue& cat;
    const Station& station;
    const std::string& station_title;
    const ClassicStation& site;
    const DataPaths& paths;  // where the printer's output goes
    ReportChannel& report;
};

Next run_prediction_dialogue(const PredictionScreen& p, PredictionState& r);
Next run_prediction_report(const PredictionScreen& p, PredictionState& r);

// ---- Reading the dialogue's answers ----------------------------------------

struct StartDate {
    int16_t month = 0, day = 0, year2 = 0;
};
// A start date of exactly the form "mm-dd-yy" or "mm-dd-yyyy" (blanks around
// it allowed): the month 1..12, the day 1..31, the year 1991 or later; a
// four-digit year must be the one its last two digits stand for.
bool parse_start_date(std::string_view answer, StartDate& out);

struct HoursMinutes {
    int16_t hours = 0, minutes = 0;
};
// Exactly "hh:mm" (blanks around it allowed): hours 0..max_hours, minutes 0..59.
bool parse_hours_minutes(std::string_view answer, int max_hours, HoursMinutes& out);
inline bool parse_start_time(std::string_view a, HoursMinutes& out) {
    return parse_hours_minutes(a, 23, out);
}
inline bool parse_duration(std::string_view a, HoursMinutes& out) {
    return parse_hours_minutes(a, 99, out);
}

// Fills start_year2, start_year4, start_day_of_year and the date part of
// start_label from an accepted start date.
void set_start_date(PredictionState& r, const StartDate& d);
// Fills start_day_number and completes start_label.
void set_start_time(PredictionState& r, const HoursMinutes& t);
// Fills end_day_number.
void set_duration(PredictionState& r, const HoursMinutes& d);

// The lines the dialogue shows for the request: "    Day # 61 " and
// "    From 132.6041667 to 133.6041667".
std::string day_of_year_line(const PredictionState& r);
std::string period_line(const PredictionState& r);

// A beacon frequency answer: 0 keeps the current value; any other value is
// rounded half to even. False when the rounded value does not fit 32 bits.
bool frequency_from_answer(double answer, int32_t current, int32_t& out);

// ---- The report -------------------------------------------------------------

// The "mm-dd-yyyy" text of a whole day counted from 1 January of base_year
// (day 1) and carried into the following years.
std::string day_line_date(int32_t whole_day, int base_year);

// The report's body on the report channel: the element block, the stepping
// with its page headers, orbit lines and rows, and the closing form feed and
// bell. Uses the prediction request and the satellite's current beacon
// frequency. The caller handles the frequency and closing questions.
void write_report(const PredictionScreen& p, const PredictionState& r);

// A failing printer: the message on the screen, one key, then the main menu
// (the channel is closed and the report goes to the screen again).
Next report_device_failure(const PredictionScreen& p, const DeviceError& e);

// The report channel. open_report_channel closes an open channel and opens
// the printer ("prn:") or the screen ("scrn:"); both may throw DeviceError.
void open_report_channel(const PredictionScreen& p, bool printer);
void close_report_channel(const PredictionScreen& p);
// At the program's end: flushes and closes whatever is open, never throwing;
// a failure comes back as its message ("" when none).
std::string finish_report_channel(const PredictionScreen& p) noexcept;

}  // namespace zorp
