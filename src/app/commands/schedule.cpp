// zorp90 schedule: the pass plan of one or more antennas for the satellites
// of a priorities file.
#include <memory>

#include "app/commands/command.h"
#include "formats/plots.h"
#include "app/commands/mode_options.h"
#include "app/schedule.h"
#include "app/selection.h"

namespace zorp {

namespace {

// Filled by the option readers during the parse and read by the action afterwards. The readers
// refer to its members directly, so it is not to be moved or copied in between.
struct ScheduleOptions {
    ModeInputs inputs;
    ScheduleSettings settings;
};

void declare(CLI::App& cmd, ScheduleOptions& o) {
    add_mode_inputs(cmd, o.inputs);
    ScheduleSettings& s = o.settings;
    // The plan's own output forms: the modes' three and a calendar.
    cmd.remove_option(cmd.get_option("--format"));
    // add_mode_inputs has already declared an option of this name and CLI11 refuses a second one,
    // which is why the shared one is removed first. This one stores its choice in the schedule's
    // own settings. The comparison is exact: "ics" is taken, "ICS" is a usage error.
    cmd.add_option_function<std::string>(
           "--format",
           [&s](const std::string& v) {
               if (v == "text") {
                   s.format = ScheduleFormat::Text;
               } else if (v == "csv") {
                   s.format = ScheduleFormat::Csv;
               } else if (v == "json") {
                   s.format = ScheduleFormat::Json;
               } else if (v == "ics") {
                   s.format = ScheduleFormat::Ics;
               } else {
                   throw UsageError{"bad --format value \"" + v + "\" (text, csv, json or ics)"};
               }
           },
           "the plan as a table, CSV, JSON or an iCalendar file (default text)")
        ->type_name("text|csv|json|ics");
    // Stored as typed; nothing here tests that a name was given or that the file can be read.
    cmd.add_option("--priorities", s.priorities_file,
                   "CSV: sat,priority[,min_elevation][,transmitter], one satellite a line")
        ->type_name("FILE");
    cmd.add_flag("--once", s.once, "each pass of a satellite taken by at most one station of the network");
    cmd.add_option_function<std::string>(
           "--value",
           [&s](const std::string& v) {
               // Only the two full words are known, and the setting keeps its former value when
               // neither matches, because the throw comes instead of an assignment.
               if (v == "minutes") {
                   s.value = PlanValue::Minutes;
               } else if (v == "elevation") {
                   s.value = PlanValue::Elevation;
               } else {
                   throw UsageError{"bad --value value \"" + v + "\" (minutes or elevation)"};
               }
           },
           "a pass is worth its priority times its minutes up (default) or its highest elevation")
        ->type_name("minutes|elevation");
    add_min_elevation_option(cmd, s.min_elevation, "a pass is the time at or above DEG (default 0)");
    add_threads_option(cmd, s.threads);
    cmd.add_option_function<std::string>(
           "--plot",
           [&s](const std::string& v) {
               // The format is thrown away after the test and only the name is kept. The test sits
               // in the reader, so a name such as "plan.txt" ends the parse and s.plot is set only
               // to a name with a known ending.
               PlotFormat f;
               if (!plot_format_of(v, f)) throw UsageError{"--plot " + v + ": the name must end in .svg, .png or .pdf"};
               s.plot = v;
           },
           "also draw the plan's timeline into FILE (.svg, .png or .pdf): a row for each antenna, the passes "
           "taken solid, the others hollow")
        ->type_name("FILE");
    cmd.add_flag("--local-time", s.local_time, "the timeline's hours in local time (TZ), not UTC");
}

}  // namespace

// Declares the subcommand and hands back the action that runs it. No planning happens here: the
// inputs and settings are still at their defaults when this returns, and run_schedule sees them
// only when the action is called after the parse.
Command add_schedule_command(CLI::App& root) {
    auto options = std::make_shared<ScheduleOptions>();
    CLI::App* cmd = root.add_subcommand(
        "schedule", "which antenna takes which pass: the best plan for the satellites of a priorities file");
    cmd->footer(
        "Columns: station, satellite, norad_id, aos_utc, los_utc, max_elevation, transmitter, priority, value. "
        "The stations file may add the columns slew_az_deg_s and slew_el_deg_s (default 6 and 6) and "
        "rotator_limits (AZMIN:AZMAX:ELMAX). With --once the plan is an integer programme up to 5000 candidate "
        "passes, beyond that a greedy plan whose distance from the best is said on standard error. "
        "Exit status: 0 with a plan (an empty one too), 1 when an input cannot be read, 2 for a bad option or "
        "value.");
    declare(*cmd, *options);
    // The lambda's own shared_ptr keeps the options alive after this function ends, which the
    // references held by the readers depend on.
    return {cmd, [options](std::FILE* out, std::FILE* err) {
                return run_schedule(options->inputs, options->settings, out, err);
            }};
}

}  // namespace zorp
