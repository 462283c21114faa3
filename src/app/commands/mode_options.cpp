/*
 * Declares the command-line options that several commands share and ties each to a field or
 * variable of the caller. Values arrive later, when CLI11 parses the command line and runs the
 * callbacks, which write through references, so the targets must outlive the parse. Numbers with a
 * fraction go through one reader, and a refused value leaves the parse as a UsageError. Each
 * option is checked by itself: combinations such as --to with --hours are not judged here, and the
 * flags beside --from and --to record which of them were given.
 */
#include "app/commands/mode_options.h"

#include "app/selection.h"

namespace zorp {

// The option's name serves only the message, as in: bad --step value "abc". Ranges are left to the
// caller, because they differ from option to option.
double number_value(const std::string& text, const std::string& option) {
    double d = 0;
    if (!mode_number(text, d)) throw UsageError{"bad " + option + " value \"" + text + "\""};
    return d;
}

void add_mode_inputs(CLI::App& mode, ModeInputs& in) {
    const char* group = "Common options";
    // Returns the option so that a caller can chain more onto it, as --from and --to do with each.
    // Capturing by reference is fine here, since the helper is used only before this function
    // returns.
    const auto text = [&](const char* name, std::string& out, const char* value_name, const char* help) {
        return mode.add_option(name, out, help)->type_name(value_name)->group(group);
    };
    const auto positive = [&](const char* name, std::optional<double>& out, const char* value_name,
                              const char* help) {
        return mode
            .add_option_function<std::string>(
                name,
                [name, &out](const std::string& v) {
                    // The inner callback runs after add_mode_inputs has returned, so it copies the
                    // name pointer, which points to a string literal, and refers only to the
                    // caller's field. Capturing everything by reference, as the outer helper does,
                    // would dangle. The optional stays unset without the option, which keeps "not
                    // given" apart from any number.
                    out = number_value(v, name);
                    if (!(*out > 0)) throw UsageError{std::string(name) + " must be above 0"};
                },
                help)
            ->type_name(value_name)
            ->group(group);
    };
    mode.add_option_function<std::string>(
            "-C",
            [&in](const std::string& v) {
                // An empty value can come from a shell variable that is not set, as in -C "$DIR".
                // It is refused instead of passing for an option that was not given.
                if (v.empty()) throw UsageError{"option -C needs a folder"};
                in.data_dir = v;
            },
            "the data folder (default as for the interactive program)")
        ->type_name("DIR")
        ->group(group);
    mode.add_option("--elements", in.elements,
                    "element sets: three-line, two-line, OMM JSON, CSV or XML (repeatable; default the update's "
                    "catalogue.tle of the data folder, else ZORP.TLE)")
        ->type_name("FILE")
        ->group(group)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->allow_extra_args(false);
    // Each --sat takes one value and the values add up: --sat AO-91 --sat 25544 leaves two
    // entries, in that order.
    mode.add_option("--sat", in.sats,
                    "a catalogue number, a name or a designation in it (AO-91), whole or a unique beginning "
                    "(repeatable; default all)")
        ->type_name("SEL")
        ->group(group)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->allow_extra_args(false);
    text("--station", in.station_file, "FILE", "a station file (default ZORPGRND.DAT of the data folder)");
    text("--at", in.at, "LAT,LON[,ALT_M]", "a station at degrees north, degrees EAST, metres");
    text("--stations", in.stations_file, "FILE",
         "CSV: name,latitude,longitude,altitude_m (east), and an optional column mask (a horizon mask file, "
         "from the CSV's folder)");
    mode.add_option_function<std::string>(
            "--output",
            [&in](const std::string& v) {
                if (v.empty()) throw UsageError{"option --output needs a file"};
                in.output_file = v;
            },
            "write to FILE instead of standard output (a name ending in .zst: compressed with zstd)")
        ->type_name("FILE")
        ->group(group);
    mode.add_option_function<std::string>(
            "--mask",
            [&in](const std::string& v) {
                if (v.empty()) throw UsageError{"option --mask needs a file"};
                in.mask_file = v;
            },
            "the horizon mask of --station or --at: a line for each azimuth and elevation (degrees), linear "
            "between them around the circle")
        ->type_name("FILE")
        ->group(group);
    // The flag is set even for --from now, so an explicit start can be told from the default
    // although both mean the same time.
    text("--from", in.from, "TIME", "ISO 8601 UTC (2026-12-21T10:00:00Z) or now (default)")
        ->each([&in](const std::string&) { in.from_given = true; });
    text("--to", in.to, "TIME", "the end of the window (default 24 hours after --from)")
        ->each([&in](const std::string&) { in.to_given = true; });
    positive("--hours", in.hours, "H", "the window's length in hours");
    positive("--max-age", in.max_age_days, "DAYS",
             "leave out element sets older than DAYS at the window's start (without it: a warning past 14 days)");
    positive("--days", in.days, "D", "the window's length in days");
    // The model option is declared by its own function, which sets no group, so the group is added
    // here to list it with the others in the help.
    add_model_option(mode, in.model)->group(group);
    mode.add_option_function<std::string>(
            "--format",
            [&in](const std::string& v) {
                if (v == "text") {
                    in.format = Format::Text;
                } else if (v == "csv") {
                    in.format = Format::Csv;
                } else if (v == "json") {
                    in.format = Format::Json;
                } else {
                    // The comparison is exact, so "CSV" is refused, and the format keeps its
                    // earlier value.
                    throw UsageError{"bad --format value \"" + v + "\" (text, csv or json)"};
                }
            },
            "the output (default text)")
        ->type_name("text|csv|json")
        ->group(group);
}

// Both ends are allowed: -90 and 90 pass, 90.5 is refused. Without the option the caller's value
// stays, so the caller sets the default and describes it in the help text it passes.
CLI::Option* add_min_elevation_option(CLI::App& cmd, double& out, const std::string& text) {
    return cmd
        .add_option_function<std::string>(
            "--min-elevation",
            [&out](const std::string& v) {
                out = number_value(v, "--min-elevation");
                if (out < -90 || out > 90) throw UsageError{"--min-elevation must lie between -90 and 90"};
            },
            text)
        ->type_name("DEG");
}

CLI::Option* add_threads_option(CLI::App& cmd, int& out) {
    return cmd
        .add_option_function<std::string>(
            "--threads",
            [&out](const std::string& v) {
                long long n = 0;
                // The number is read as long long and limited to 1 to 1024 before it is narrowed,
                // so the conversion to int cannot overflow. 0 is refused and does not stand for
                // all cores; that default is whatever the caller put in out.
                if (!whole_of(v, n) || n < 1 || n > 1024) throw UsageError{"bad --threads value \"" + v + "\""};
                out = int(n);
            },
            "satellites computed on N threads (default: all cores); the output is the same for any number")
        ->type_name("N");
}

// Writes only when the option is given. The default named in the help therefore holds only if the
// caller starts out at Sgp4.
CLI::Option* add_model_option(CLI::App& cmd, ModelKind& out) {
    return cmd
        .add_option_function<std::string>(
            "--model",
            [&out](const std::string& v) {
                if (v == "sgp4") {
                    out = ModelKind::Sgp4;
                } else if (v == "classic") {
                    out = ModelKind::Classic;
                } else {
                    throw UsageError{"bad --model value \"" + v + "\" (sgp4 or classic)"};
                }
            },
            "the orbit model: SGP4/SDP4 (default) or the classic Kepler model")
        ->type_name("classic|sgp4");
}

}  // namespace zorp
