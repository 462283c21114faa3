// zorp90 station: the unattended station working a pass plan, and its
// status.
#include <memory>

#include "app/commands/command.h"
#include "app/commands/link_values.h"
#include "app/commands/mode_options.h"
#include "app/station.h"

namespace zorp {

namespace {

// Declares its input options one by one instead of through add_mode_inputs, so a change to the
// shared inputs does not reach this command by itself. Readers capture s or s.inputs by reference,
// and both must outlive the parse.
void declare(CLI::App& cmd, StationSettings& s) {
    ModeInputs& in = s.inputs;
    cmd.add_option_function<std::string>(
           "-C",
           [&in](const std::string& v) {
               // An empty text, as from -C "", is refused here instead of being stored as a folder
               // name.
               if (v.empty()) throw UsageError{"option -C needs a folder"};
               in.data_dir = v;
           },
           "the data folder: its ZORP.LOG, ZORP.STATUS and ZORP.LOCK are the station's")
        ->type_name("DIR");
    cmd.add_option_function<std::string>(
           "--plan",
           [&s](const std::string& v) {
               // The word auto is stored like a file name; telling the two apart is left to the
               // code that reads s.plan.
               if (v.empty()) throw UsageError{"option --plan needs a file or auto"};
               s.plan = v;
           },
           "a plan of zorp90 schedule (CSV or JSON), or auto: planned here from --priorities for the next 24 "
           "hours, and again every hour")
        ->type_name("FILE|auto");
    cmd.add_option("--priorities", s.priorities,
                   "for --plan auto: CSV sat,priority[,min_elevation][,transmitter] (default ZORP.PRI of the data "
                   "folder)")
        ->type_name("FILE");
    cmd.add_flag("--status", s.status, "print what the station running on the data folder does now, and end");
    // Each --elements takes exactly one value and repeats add up: "--elements a --elements b"
    // gives both files. Without allow_extra_args(false) the option could go on to take the words
    // after its value as more files.
    cmd.add_option("--elements", in.elements,
                   "element sets: three-line, two-line, OMM JSON, CSV or XML (repeatable; default ZORP.TLE of "
                   "the data folder)")
        ->type_name("FILE")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->allow_extra_args(false);
    cmd.add_option("--station", in.station_file, "a station file (default ZORPGRND.DAT of the data folder)")
        ->type_name("FILE");
    cmd.add_option("--at", in.at, "a station at degrees north, degrees EAST, metres")->type_name("LAT,LON[,ALT_M]");
    cmd.add_option("--stations", in.stations_file,
                   "CSV: name,latitude,longitude,altitude_m[,slew_az_deg_s][,slew_el_deg_s][,rotator_limits]")
        ->type_name("FILE");
    cmd.add_option("--mask", in.mask_file, "the horizon mask of --station or --at: az el pairs, a line each")
        ->type_name("FILE");
    cmd.add_option("--antenna", s.antenna, "the station of --stations that this one is (default: the only one)")
        ->type_name("NAME");
    add_model_option(cmd, in.model);
    add_min_elevation_option(cmd, s.min_elevation, "for --plan auto: a pass is the time at or above DEG (default 0)");
    cmd.add_option_function<std::string>(
           "--clock",
           [&s](const std::string& v) {
               (void)mode_time(v, "--clock");
               // The time parsed above is dropped, since that call serves as a check of the text.
               // What is stored is the text as typed.
               s.clock = v;
           },
           "the station's clock starts at TIME (ISO 8601 UTC) instead of now")
        ->type_name("TIME");
    cmd.add_option_function<std::string>(
           "--clock-rate",
           [&s](const std::string& v) {
               // The range is tested after the reading. The test is written as "not above 0", so
               // that a value which compares with nothing would fail as well. 0.5 runs the clock
               // at half speed, and at the upper end, 3600, an hour of station time passes in one
               // real second.
               s.clock_rate = number_value(v, "--clock-rate");
               if (!(s.clock_rate > 0) || s.clock_rate > 3600)
                   throw UsageError{"--clock-rate must be above 0 and at most 3600"};
           },
           "the station's clock runs X times real time (default 1)")
        ->type_name("X");

    const char* group = "Rotator and radio";
    // The options from here on go through link_value, which takes the place for the value and a
    // reader for it. As the two readers written out below show, a reader gets the text, the place
    // to fill and a string for the reason, and returns false to refuse the value.
    link_value(cmd, "--rotator", "HOST[:PORT]", "rotctld's address (default port 4533)", s.rotator,
               endpoint_value(link::kRotctldPort));
    link_value(cmd, "--radio", "HOST[:PORT]", "rigctld's address (default port 4532)", s.radio,
               endpoint_value(link::kRigctldPort));
    link_value(cmd, "--downlink", "MHZ",
               "the radio's receive frequency before the Doppler shift (default: the plan's transmitter)",
               s.downlink_hz, frequency_value);
    link_value(cmd, "--uplink", "MHZ", "its transmit frequency (split, on VFO B)", s.uplink_hz,
               frequency_value);
    link_value(cmd, "--rotator-limits", "AZMIN:AZMAX:ELMAX",
               "the rotator's range (default: the stations file's, or 0:360:90)", s.limits,
               limits_value);
    // One option sets two fields, but link_value knows a single target. The reader therefore fills
    // the azimuth speed through its parameter and the elevation speed through the captured
    // settings.
    link_value(cmd, "--slew-rates", "AZ:EL",
               "the rotator's speeds in degrees a second (default: the stations file's, or 6:6)", s.slew_az,
               [&s](const std::string& v, std::optional<double>& az, std::string& why) {
                   const size_t colon = v.find(':');
                   double a = 0, e = 0;
                   // "6:4.5" has its colon at index 1 and gives a = 6 and e = 4.5. "6" has no
                   // colon and "0:6" has a speed that is not above 0, so both are refused. The
                   // colon is tested first, because the substr calls rely on its position.
                   if (colon == std::string::npos || !mode_number(v.substr(0, colon), a) ||
                       !mode_number(v.substr(colon + 1), e) || !(a > 0) || !(e > 0) || a > 360 || e > 360) {
                       why = "two speeds above 0 and at most 360, as 6:6";
                       return false;
                   }
                   // Both fields are set only after both numbers have passed, so a refused text
                   // leaves neither of them changed.
                   az = a;
                   s.slew_el = e;
                   return true;
               });
    // The reader only passes its arguments on, so the rules for a valid threshold are those of
    // link::parse_rotator_threshold.
    link_value(cmd, "--rotator-threshold", "DEG", "the least move worth a new position (default 2)",
               s.threshold_deg, [](const std::string& v, double& out, std::string& why) {
                   return link::parse_rotator_threshold(v, out, why);
               });
    link_value(cmd, "--park", "AZ:EL", "where the rotator waits between passes", s.park,
               park_value);
    // The group is set afterwards by name. get_option throws for a name that was not declared, so
    // each entry must match a declaration above, and a new link option needs its name here to be
    // listed under the same heading in the help.
    for (const char* name : {"--rotator", "--radio", "--downlink", "--uplink", "--rotator-limits", "--slew-rates",
                             "--rotator-threshold", "--park"})
        cmd.get_option(name)->group(group);
}

}  // namespace

// StationSettings holds the inputs too, so this one object is all that the readers and the action
// share. The action owns a reference to it, which keeps it alive from the parse to the run.
Command add_station_command(CLI::App& root) {
    auto options = std::make_shared<StationSettings>();
    CLI::App* cmd = root.add_subcommand("station", "an unattended station: works a pass plan with the rotator and "
                                                   "radio, without a terminal");
    cmd->footer(
        "Events go to standard output as JSON lines and to ZORP.LOG of the data folder; ZORP.STATUS holds the "
        "state now. Exit status: 0 when a plan file is done, 1 when the station cannot start (another runs on "
        "the data folder, an input cannot be read), 2 for a bad option or value, 128 + n after signal n "
        "(SIGTERM, SIGINT: the rotator parked, the links closed).");
    declare(*cmd, *options);
    return {cmd, [options](std::FILE* out, std::FILE* err) { return run_station(*options, out, err); }};
}

}  // namespace zorp
