// zorp90 look: where each satellite is seen from each station, at one time
// or over a span.
#include <memory>

#include "app/commands/command.h"
#include "app/commands/mode_options.h"

namespace zorp {

namespace {

// CLI11 fills this while the command line is parsed. The callbacks below keep references into it,
// so it must stay at one address until the command has run.
struct LookOptions {
    ModeInputs inputs;
    LookSettings settings;
};

void declare(CLI::App& cmd, LookOptions& o) {
    add_mode_inputs(cmd, o.inputs);
    LookSettings& s = o.settings;
    // Runs only when --time is present, so the flag tells a given time from the default.
    cmd.add_option("--time", s.time, "the one time, as --from (default now)")
        ->type_name("TIME")
        ->each([&s](const std::string&) { s.time_given = true; });
    cmd.add_option_function<std::string>(
           "--step",
           [&s](const std::string& v) {
               s.step = number_value(v, "--step");
               // Written as a negation so that a NaN, which compares false with everything, would
               // be refused along with 0 and negative steps.
               if (!(*s.step > 0)) throw UsageError{"--step must be above 0"};
           },
           "a series from --from to --to (or --hours, --days) every SECONDS seconds; a window needs it")
        ->type_name("SECONDS");
    cmd.add_option_function<std::string>(
           "--freq",
           [&s](const std::string& v) {
               s.freq_mhz = number_value(v, "--freq");
               // The upper end belongs to the range: 300000 passes, while 0 and 300000.5 are
               // refused.
               if (!(*s.freq_mhz > 0 && *s.freq_mhz <= 300000))
                   throw UsageError{"--freq must be more than 0 and at most 300000 MHz"};
           },
           "the doppler_hz column gives the shift of this downlink (above 0, at most 300000)")
        ->type_name("MHZ");
}

}  // namespace

Command add_look_command(CLI::App& root) {
    // The returned function shares ownership of the options, which keeps the references taken by
    // declare valid after this function returns. A local LookOptions would leave them dangling
    // before parsing began.
    auto options = std::make_shared<LookOptions>();
    CLI::App* cmd = root.add_subcommand("look", "where the satellites are seen at a time or over a span");
    cmd->footer(
        "Columns: station, satellite, norad_id, time_utc, azimuth, elevation, range_km, range_rate_km_s, "
        "doppler_hz (with --freq: the shift of that downlink), sub_latitude, sub_longitude (east), height_km, "
        "teme_x_km .. teme_vz_km_s, above_mask (true above the station's horizon mask), status (why a row has "
        "no numbers). "
        "Exit status: 0 with results, 1 when an input cannot be read or the output cannot be written, 2 for a "
        "bad option or value, 128 + n when signal n ended the run (after its last whole row; SIGPIPE when the "
        "reader went away).");
    declare(*cmd, *options);
    return {cmd, [options](std::FILE* out, std::FILE* err) {
                return list_looks(options->inputs, options->settings, out, err);
            }};
}

}  // namespace zorp
