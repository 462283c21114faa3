// The interactive program: `zorp90 [options]`, the classic screens on the
// terminal (or driven by a key script), with the rotator and radio.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/commands/command.h"
#include "app/commands/link_values.h"
#include "app/data_folder.h"
#include "app/data_folder_files.h"
#include "link/link_options.h"
#include "app/selection.h"
#include "app/tracking_link.h"
#include "core/text.h"
#include "core/time.h"
#include "formats/catalogue_file.h"
#include "formats/classic_elements.h"
#include "formats/element_reader.h"
#include "formats/selection.h"
#include "formats/transmitters.h"
#include "formats/data_files.h"
#include "formats/errors.h"
#include "formats/mask_file.h"
#include "formats/text_writer.h"
#include "frontends/scripted.h"
#include "frontends/signals.h"
#include "frontends/terminal.h"
#include "pc/screenfile.h"
#include "screens/prediction.h"
#include "screens/program.h"

namespace zorp {

namespace {

// Turns the root command's options into one interactive session. declare binds them to an
// InteractiveOptions that CLI11 fills during the parse, and run reads it afterwards. run checks
// the options against each other, then sets up the data folder, files, followed satellite,
// transmitter, mask, link and frontend; later steps use what earlier ones left in the Program, so
// their order matters. After the session it takes things down: link, report channel, terminal,
// screen file. Bad option values leave as UsageError, while set-up failures are printed to stderr
// and returned as a status.
struct InteractiveOptions {
    std::string data_dir;
    std::string keys_file;
    // Set whenever --keys is given, whatever its value. It picks the frontend and decides whether
    // messages may go straight to stderr.
    bool scripted = false;
    std::string screen_file;
    bool clock_given = false;
    LocalTime clock{};
    int clock_step = 0;
    // Kept apart from the value because 0 is also the default: run must tell "--clock-step 0"
    // without --clock from no option at all.
    bool clock_step_given = false;
    std::string printer;
    ModelKind model = ModelKind::Classic;
    GraphicsChoice graphics = GraphicsChoice::Auto;
    // The rotator and radio of real-time tracking.
    std::optional<link::Endpoint> rotator, radio;
    std::string track;  // --track SEL, as given
    std::optional<link::RotatorLimits> rotator_limits;  // none: the rotator's own
    double rotator_threshold = 2;
    // As with the clock step, 2 may be typed as well as be the default, so only this flag shows
    // that the option was given.
    bool rotator_threshold_given = false;
    std::optional<link::AzEl> park;
    std::string mask_file;  // the station's horizon mask, for the link
    // 0 stands for "not given"; run tests both as flags.
    int64_t downlink_hz = 0, uplink_hz = 0;
    std::string transmitters_file;  // --transmitters, or "" for the update's list
    std::string transmitter;        // --transmitter TEXT
    double max_age_days = 14;
};

// Parses "MM-DD-YYYY HH:MM:SS" (a real date of the Gregorian calendar).
bool parse_clock(const std::string& text, LocalTime& out) {
    int mo, d, y, h, mi, s;
    char tail;
    // The fixed length comes first, so the indexes here and in the digit loop stay inside the
    // text.
    if (text.size() != 19 || text[2] != '-' || text[5] != '-' || text[10] != ' ' ||
        text[13] != ':' || text[16] != ':')
        return false;
    // sscanf's %2d would also take a sign or leading blanks, as in "+1-20-2018", so each place
    // that is not a separator must hold a digit.
    for (size_t i : {0, 1, 3, 4, 6, 7, 8, 9, 11, 12, 14, 15, 17, 18})
        if (text[i] < '0' || text[i] > '9') return false;
    // The result must be exactly 6: the tail conversion succeeds only when a character follows the
    // seconds, which would make it 7.
    if (std::sscanf(text.c_str(), "%2d-%2d-%4d %2d:%2d:%2d%c", &mo, &d, &y, &h, &mi, &s, &tail) != 6)
        return false;
    // Signs are already ruled out, so hours, minutes and seconds need only an upper bound. The
    // month is checked before days_in_month gets it.
    if (mo < 1 || mo > 12 || y < 1 || h > 23 || mi > 59 || s > 59) return false;
    // The month's length depends on the year: 02-29-2020 passes, while 02-29-2019 has day 29
    // against 28 and is refused.
    if (d < 1 || d > days_in_month(y, mo)) return false;
    // Written only after all checks, in year, month, day order although the text starts with the
    // month. A refused text leaves out as it was.
    out = {y, mo, d, h, mi, s};
    return true;
}

// An unset variable and an empty one both give "", so a null pointer never reaches std::string.
std::string env_text(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// The start-up warnings stay readable for three seconds; keys typed meanwhile
// stay for the menu. A signal still ends the program at once (present throws).
void hold_three_seconds(Pc& pc) {
    // 60 rounds of 50 ms make the three seconds. One long sleep would leave no present call in
    // between to notice a signal.
    for (int i = 0; i < 60; ++i) {
        present(pc);
        timespec ts{0, 50'000'000};
        nanosleep(&ts, nullptr);
    }
}

// The option functions and plain string options keep references into o, so o must stay at the same
// address until the parse is over. Values that need a check throw UsageError with the text as
// written; the others are stored directly and looked at in run.
void declare(CLI::App& root, InteractiveOptions& o) {
    root.add_option_function<std::string>(
           "-C",
           [&o](const std::string& v) {
               // An empty data_dir is how run passes on "no -C given", so an empty value is
               // refused here instead of quietly meaning the default.
               if (v.empty()) throw UsageError{"option -C needs a folder"};
               o.data_dir = v;
           },
           "the data files (ZORP.TLE, ZORPGRND.DAT, ZORPCGA.MAP, the default ZORP.PRN) are in DIR "
           "(default: the current folder when it holds ZORP.TLE or ZORPGRND.DAT, else $XDG_DATA_HOME/zorp90 "
           "or ~/.local/share/zorp90, made on first use with the sample files)")
        ->type_name("DIR");
    root.add_option_function<std::string>(
           "--keys",
           [&o](const std::string& v) {
               o.keys_file = v;
               o.scripted = true;
           },
           "run without a terminal, taking the keys from FILE (LF = Enter; <Enter> <Esc> <BS> <Tab> "
           "<F1>..<F10> <Up> <Down> <Left> <Right> <lt> <Idle N>)")
        ->type_name("FILE");
    root.add_option("--screen", o.screen_file,
                    "at the end write the 80 x 25 screen to FILE (and FILE.pbm in graphics mode)")
        ->type_name("FILE");
    root.add_option_function<std::string>(
           "--clock",
           [&o](const std::string& v) {
               if (!parse_clock(v, o.clock))
                   throw UsageError{"bad --clock value \"" + v + "\" (expected \"MM-DD-YYYY HH:MM:SS\")"};
               o.clock_given = true;
           },
           "set the computer's local clock")
        ->type_name("\"MM-DD-YYYY HH:MM:SS\"");
    root.add_option_function<std::string>(
           "--clock-step",
           [&o](const std::string& v) {
               // At most 9 digits keeps the number at 999999999 or less, which fits an int, so
               // std::stoi below cannot overflow. Signs and blanks fail the digit test.
               bool ok = !v.empty() && v.size() <= 9;
               for (char c : v) ok = ok && c >= '0' && c <= '9';
               if (!ok)
                   throw UsageError{"bad --clock-step value \"" + v + "\" (a whole number of seconds, 0 or more)"};
               o.clock_step = std::stoi(v);
               o.clock_step_given = true;
           },
           "real-time tracking's clock readings advance by S seconds each (needs --clock; default 0)")
        ->type_name("S");
    root.add_option_function<std::string>(
           "--printer",
           [&o](const std::string& v) {
               // An empty destination is what run passes on when the option is absent, and a lone
               // "|" names no command.
               if (v.empty() || v == "|") throw UsageError{"option --printer needs a file or \"|command\""};
               o.printer = v;
           },
           "where the printer output goes: a file (appended to) or \"|command\" (piped to the command, "
           "run with sh -c); default: ZORP.PRN in the data folder")
        ->type_name("DEST");
    root.add_option_function<std::string>(
           "--model",
           [&o](const std::string& v) {
               if (v == "classic") {
                   o.model = ModelKind::Classic;
               } else if (v == "sgp4") {
                   o.model = ModelKind::Sgp4;
               } else {
                   throw UsageError{"bad --model value \"" + v + "\" (classic or sgp4)"};
               }
           },
           "the orbit model of the screens and reports: the classic Kepler model (default) or SGP4/SDP4")
        ->type_name("classic|sgp4");
    root.add_option_function<std::string>(
           "--graphics",
           [&o](const std::string& v) {
               // The parser writes the choice through its second argument, so the field is set
               // here without a separate assignment.
               if (!parse_graphics_choice(v, o.graphics))
                   throw UsageError{"bad --graphics value \"" + v + "\" (expected auto, braille, sixel or kitty)"};
           },
           "how the map view shows its pixels: braille characters, or an image in the terminal's sixel or "
           "kitty protocol; auto (the default) asks the terminal, and uses braille inside tmux or screen")
        ->type_name("auto|braille|sixel|kitty");

    const char* link = "Rotator and radio (real-time tracking drives them through hamlib's daemons)";
    link_value(root, "--rotator", "HOST[:PORT]", "rotctld's address (default port 4533)", o.rotator,
               endpoint_value(link::kRotctldPort));
    link_value(root, "--radio", "HOST[:PORT]", "rigctld's address (default port 4532)", o.radio,
               endpoint_value(link::kRigctldPort));
    root.add_option_function<std::string>(
           "--track",
           [&o](const std::string& v) {
               if (v.find_first_not_of(' ') == std::string::npos) throw UsageError{"option --track needs a satellite"};
               o.track = v;
           },
           "the satellite they follow, chosen as --sat chooses, from the update's catalogue.tle when there is "
           "one, else from ZORP.TLE; F10 in the map view chooses another")
        ->type_name("SEL");
    link_value(root, "--downlink", "MHZ",
               "the radio's receive frequency before the Doppler shift (default: the satellite's beacon)",
               o.downlink_hz, frequency_value);
    link_value(root, "--uplink", "MHZ", "its transmit frequency (split, on VFO B)", o.uplink_hz,
               frequency_value);
    link_value(root, "--rotator-limits", "AZMIN:AZMAX:ELMAX",
               "the rotator's range (default: the rotator's own, as its daemon reports them, else 0:360:90)",
               o.rotator_limits, limits_value);
    // The lambda wraps the usual parser only to record that the option was given; run needs this
    // to insist on --rotator.
    link_value(root, "--rotator-threshold", "DEG", "the least move worth a new position (default 2)",
               o.rotator_threshold, [&o](const std::string& v, double& out, std::string& why) {
                   o.rotator_threshold_given = true;
                   return link::parse_rotator_threshold(v, out, why);
               });
    link_value(root, "--park", "AZ:EL", "where the rotator waits between passes", o.park,
               park_value);
    root.add_option("--mask", o.mask_file,
                    "the station's horizon mask for the link (az el pairs in degrees, a line each): the rotator "
                    "waits at the rise on the mask, and follows and the radio is tuned only above it")
        ->type_name("FILE");
    root.add_option("--transmitters", o.transmitters_file,
                    "the transmitter list (JSON of the public transmitter database; default the update's "
                    "transmitters.json in the data folder)")
        ->type_name("FILE");
    root.add_option("--transmitter", o.transmitter,
                    "tune the --track satellite's alive transmitter whose description holds TEXT (without it and "
                    "--downlink: its first alive transponder, else its first with a downlink; a --downlink inside a "
                    "linear transponder's passband is the spot the uplink follows)")
        ->type_name("TEXT");
    root.add_option_function<std::string>(
           "--max-age",
           [&o](const std::string& v) {
               char* end = nullptr;
               // strtod stops at the first character it cannot use, so "7d" leaves end on the "d"
               // and is refused. Writing the test as !(d > 0) also turns away NaN, and the upper
               // bound turns away infinity.
               const double d = std::strtod(v.c_str(), &end);
               if (v.empty() || *end != '\0' || !(d > 0) || d > 1e6)
                   throw UsageError{"bad --max-age value \"" + v + "\" (days, above 0)"};
               o.max_age_days = d;
           },
           "start-up warns of element sets older than DAYS (default 14; run zorp90 update)")
        ->type_name("DAYS");
    // get_option throws for a name that is not declared, so this loop must come after the
    // declarations above, and a renamed option must be renamed here too.
    for (const char* name : {"--rotator", "--radio", "--track", "--downlink", "--uplink", "--transmitters",
                             "--transmitter", "--rotator-limits", "--rotator-threshold", "--park", "--mask"})
        root.get_option(name)->group(link);
}

// The satellite --track names: among the update's catalogue when the data
// folder holds one (so that the link may follow a satellite that is not
// among the screens' 17) and ZORP.TLE's sets it lacks. One that names nothing
// is a bad value (an element file that cannot be read is start-up's to report).
struct TrackChoice {
    // Stays false when --track is absent or there are no element sets to choose from; a name that
    // matches nothing throws instead.
    bool found = false;
    ElementSet set;
};

// Resolves --track to one element set and leaves the result in the session as well: follow_name in
// both cases, and follow_extra when the screens do not have the satellite. It needs p.paths and
// p.model to be set already.
TrackChoice choose_track(SessionData& p, ProgramFiles& files, const InteractiveOptions& opt) {
    TrackChoice c;
    if (opt.track.empty()) return c;
    std::vector<ElementSet> screens;
    try {
        screens = files.elements().sets;
    } catch (const FatalError&) {
        // An element file that cannot be read is start-up's to report.
    }
    std::vector<ElementSet> catalogue;
    std::string text;
    const std::string catalogue_path = data_path(p.paths, kCatalogueFile);
    // A catalogue that cannot be read counts as none, and the pool is then made of the screens'
    // sets alone.
    if (read_whole_file(catalogue_path, text).result == ReadResult::Ok)
        catalogue = read_element_text(text, catalogue_path).sets;
    // The catalogue, and the screens' sets it lacks (a set of one's own).
    std::vector<ElementSet> pool = std::move(catalogue);
    // The catalogue goes in first, so its set wins when both hold the same number. With 10 and 20
    // in the catalogue and 20 and 30 on the screens, the pool becomes 10, 20, 30. The search
    // covers sets added by earlier rounds, so a number repeated in ZORP.TLE is not added twice.
    for (const ElementSet& s : screens) {
        bool listed = false;
        for (const ElementSet& e : pool) listed = listed || e.catalog_number == s.catalog_number;
        if (!listed) pool.push_back(s);
    }
    // With nothing to choose from, the name itself is not at fault, so this is no usage error; run
    // goes on with nothing followed.
    if (pool.empty()) return c;
    const SatelliteChoice choice = choose_satellite(pool, opt.track);
    if (choice.outcome != ChoiceOutcome::Found) throw UsageError{"--track " + choice_error(opt.track, choice)};
    c.found = true;
    // choice.sets holds indexes into pool; the first one is taken.
    c.set = pool[choice.sets.front()];
    // The screens' own set of that satellite, when they have one, under its name there.
    for (const ElementSet& s : screens) {
        // Matched by number and not by name, since the two files may name one satellite
        // differently. Only the name comes from the screens; c.set stays the one chosen from the
        // pool.
        if (s.catalog_number == c.set.catalog_number) {
            p.follow_name = to_upper(trim(s.name));
            return c;
        }
    }
    p.follow_name = to_upper(trim(c.set.name));
    // The screens have no such satellite, so one is built from this single set with the session's
    // orbit model and owned by the session.
    p.follow_extra = std::make_unique<Satellite>(std::move(make_catalogue({c.set}, p.model).sats.front()));
    return c;
}

// The transmitter tuned for the --track satellite when no --downlink is given
// (or the one --transmitter names): from --transmitters, or the update's list
// when there is one.
struct TransmitterChoice {
    // When false, an empty note means there was no list to look in, and a filled one says why the
    // list gave nothing.
    bool found = false;
    Transmitter transmitter;
    std::string label;
    std::string note;  // why nothing was found
};

// Being asked for something decides how strict this is. A missing default list or a satellite
// without a usable entry is tolerated, but the same outcome with --transmitter is a UsageError. A
// list that exists but cannot be read or parsed is an error either way.
TransmitterChoice choose_transmitter(const SessionData& p, const InteractiveOptions& opt, const ElementSet& sat) {
    TransmitterChoice c;
    const std::string path = opt.transmitters_file.empty() ? data_path(p.paths, kTransmitterFile) : opt.transmitters_file;
    std::string text;
    const FileReadError e = read_whole_file(path, text);
    // Only the default path may be missing. A file named with --transmitters falls through to the
    // read error below.
    if (e.result == ReadResult::NotFound && opt.transmitters_file.empty()) {
        if (!opt.transmitter.empty()) throw UsageError{"--transmitter: no transmitter list (" + path + "; run zorp90 update)"};
        return c;  // no list: the beacon, as before
    }
    if (e.result != ReadResult::Ok) throw UsageError{"--transmitters: " + read_error_text(e, path)};
    const TransmitterList list = read_transmitter_list(text);
    if (!list.ok) throw UsageError{"--transmitters " + path + ": " + list.error};
    std::string why;
    const Transmitter* t = pick_transmitter(list.transmitters, sat.catalog_number, opt.transmitter, why);
    const std::string name = trim(sat.name);
    if (!t) {
        if (!opt.transmitter.empty()) throw UsageError{"--transmitter: " + why};
        // The run continues; run shows this note among the start-up notes.
        c.note = name + ": " + why + "; the radio takes the beacon frequency";
        return c;
    }
    c.found = true;
    // Copied out because the list that was searched is local and ends with this function.
    c.transmitter = *t;
    c.label = transmitter_label(*t);
    return c;
}

// Returns 2 for an unusable key script, 1 for a failed set-up step or a fatal error, the status
// carried by ProgramExit, or 0 when the session simply returns. A lost screen file turns 0 into 1.
// UsageError passes through to the caller.
int run(const InteractiveOptions& opt) {
    if (opt.clock_step_given && !opt.clock_given) throw UsageError{"--clock-step needs --clock"};
    // The daemons' options without their daemon would be taken and do nothing.
    if (!opt.track.empty() && !opt.rotator && !opt.radio) throw UsageError{"--track needs --rotator or --radio"};
    if (!opt.mask_file.empty() && !opt.rotator && !opt.radio) throw UsageError{"--mask needs --rotator or --radio"};
    // The message names one option only, --downlink first when both were given.
    if (!opt.radio && (opt.downlink_hz || opt.uplink_hz))
        throw UsageError{std::string(opt.downlink_hz ? "--downlink" : "--uplink") + " needs --radio"};
    // The choice follows the order of the test: with --park and --rotator-threshold but no
    // --rotator, the message names --park.
    if (!opt.rotator && (opt.park || opt.rotator_limits || opt.rotator_threshold_given))
        throw UsageError{std::string(opt.park             ? "--park"
                                     : opt.rotator_limits ? "--rotator-limits"
                                                          : "--rotator-threshold") +
                         " needs --rotator"};
    std::string error;
    std::vector<ScriptKey> keys;
    // The script is read before a data folder is chosen, so a bad script ends the run before
    // anything is set up.
    if (opt.scripted) {
        std::string text;
        const FileReadError e = read_whole_file(opt.keys_file, text);
        if (e.result != ReadResult::Ok) {
            error = "the key file: " + read_error_text(e, opt.keys_file);
        } else {
            parse_key_script(text, keys, error);
        }
        // Both a failed read and a failed parse leave their message in error, so one exit serves
        // both.
        if (!error.empty()) {
            std::fprintf(stderr, "zorp90: %s\n", error.c_str());
            return 2;
        }
    }
    // Declared ahead of files, so that pc, which the hold callback below captures by reference, is
    // still there as long as files is.
    auto program = std::make_unique<Program>();
    Program& p = *program;
    Pc& pc = p.dev.pc;
    const DataFolder folder = choose_data_folder(
        {opt.data_dir, env_text("XDG_DATA_HOME"), env_text("HOME"), bundled_sample_dir()});
    if (!folder.error.empty()) {
        std::fprintf(stderr, "zorp90: %s\n", folder.error.c_str());
        return 1;
    }
    p.data.paths.data_dir = folder.dir;
    // A notice, unlike an error, does not stop the run; it waits with the other start-up notes.
    if (!folder.notice.empty()) p.data.startup_notes.push_back(folder.notice);
    p.data.paths.printer_dest = opt.printer;
    // The two values below are copied either way; fixed records whether --clock was given.
    pc.clock.fixed = opt.clock_given;
    pc.clock.set = opt.clock;
    pc.clock.step_seconds = opt.clock_step;
    p.data.model = opt.model;
    // The start-up warnings stay readable for three seconds on a terminal.
    DataFolderFiles files(p.data.paths, opt.scripted ? stderr : nullptr,
                          opt.scripted ? std::function<void()>{} : [&pc] { hold_three_seconds(pc); });
    p.files = &files;

    p.data.max_age_days = opt.max_age_days;

    // The rotator and radio, and the satellite they follow first (start-up
    // then takes the same read of the element file, not another).
    if (!opt.transmitter.empty() && opt.track.empty()) throw UsageError{"--transmitter needs --track"};
    // Comes after the paths, model and files are set, because choose_track reads through the files
    // and may build a satellite with that model.
    const TrackChoice track = choose_track(p.data, files, opt);
    // A --downlink of one's own keeps the transmitter list out unless
    // --transmitter names one (a linear transponder: that spot in its passband).
    TransmitterChoice tx;
    // So --downlink alone skips the list, --transmitter alone or neither option consults it, and
    // both together consult it and keep the given frequency in the link's configuration.
    if (track.found && (!opt.downlink_hz || !opt.transmitter.empty())) {
        tx = choose_transmitter(p.data, opt, track.set);
        if (!tx.note.empty()) p.data.startup_notes.push_back(tx.note);
    }
    HorizonMask mask;
    if (!opt.mask_file.empty()) {
        std::string text, why;
        const FileReadError e = read_whole_file(opt.mask_file, text);
        if (e.result != ReadResult::Ok) {
            why = read_error_text(e, opt.mask_file);
        } else {
            mask = read_mask_text(text, opt.mask_file, why);
        }
        // An empty text means success, both for the read and for the parse. Without --mask the
        // default-constructed mask goes to the link.
        if (!why.empty()) {
            std::fprintf(stderr, "zorp90: %s\n", why.c_str());
            return 1;
        }
    }
    std::unique_ptr<HamlibTrackingLink> link;
    // Without a daemon no link object is made, which is why later uses test the pointer first.
    if (opt.rotator || opt.radio) {
        link::LinkConfig config;
        config.rotator = opt.rotator;
        config.radio = opt.radio;
        config.limits = opt.rotator_limits;
        config.threshold_deg = opt.rotator_threshold;
        config.park = opt.park;
        config.downlink_hz = opt.downlink_hz;
        config.uplink_hz = opt.uplink_hz;
        // Otherwise the configuration's transmitter stays as constructed, and the link has only
        // the frequencies given by option.
        if (tx.found) config.transmitter = tx.transmitter;
        config.scripted = opt.scripted;
        if (tx.found) {
            // What the radio will be tuned to, before the Doppler shifts.
            const link::RadioPlan plan = link::plan_radio(config);
            char buf[96];
            std::string line = trim(track.set.name) + ": " + tx.label;
            // A frequency of 0 means the plan has none and is left out. 145825000 Hz divided by
            // 1e6 is printed as "145.825 MHz".
            if (plan.downlink_hz) {
                std::snprintf(buf, sizeof buf, ", downlink %.3f MHz", double(plan.downlink_hz) / 1e6);
                line += buf;
            }
            if (plan.uplink_hz) {
                std::snprintf(buf, sizeof buf, ", uplink %.3f MHz%s", double(plan.uplink_hz) / 1e6,
                              plan.linear ? " (following the downlink)" : "");
                line += buf;
            }
            p.data.startup_notes.push_back(line);
            // The plan's own remarks follow the line they belong to.
            for (const std::string& n : plan.notes) p.data.startup_notes.push_back(n);
        }
        // On a terminal the link gets no stream, since direct writes to stderr would land in the
        // middle of the screens. The messages it kept are printed at the very end instead.
        link = std::make_unique<HamlibTrackingLink>(config, opt.scripted ? stderr : nullptr, mask);
        // Only borrowed: the unique_ptr above stays the owner until run returns.
        p.dev.link = link.get();
        // The name is empty without --track, and also when choose_track had no element sets to
        // choose from.
        if (p.data.follow_name.empty()) link->note("nothing to follow: give --track or choose one with F10");
    }
    // Signals end a scripted run through the same clean-up as a terminal run.
    if (opt.scripted) catch_exit_signals();

    // Made last, after the steps that print an error and return, so that their messages still
    // reach an ordinary terminal.
    std::unique_ptr<Frontend> frontend;
    try {
        if (opt.scripted) {
            frontend = make_scripted_frontend(std::move(keys));
        } else {
            TerminalOptions terminal;
            terminal.graphics = opt.graphics;
            frontend = make_terminal_frontend(terminal);
        }
    } catch (const FatalError& e) {
        std::fprintf(stderr, "zorp90: %s\n", e.what());
        return 1;
    }
    // Borrowed as well, and cleared again below before the owner is destroyed.
    pc.frontend = frontend.get();

    int status = 0;
    std::string fatal;
    // ProgramExit is an ordinary way to leave: it sets the status and leaves fatal empty. The
    // other handlers only fill fatal, so the clean-up below runs for them too. The specific types
    // stand before std::exception, which would otherwise take those derived from it.
    try {
        run_program(p);
    } catch (const ProgramExit& e) {
        status = e.status;
    } catch (const FatalError& e) {
        fatal = e.what();
    } catch (const DeviceError& e) {
        fatal = e.what();
    } catch (const std::exception& e) {
        fatal = std::string("Internal error: ") + e.what();
    } catch (...) {
        fatal = "Internal error";
    }
    if (!fatal.empty()) {
        // The report stands on the emulated screen too.
        Output o = screen_output(pc);
        // Column 1 means the cursor is on a fresh line; otherwise the line is ended first, so that
        // the report does not continue whatever was being printed.
        if (output_column(o) != 1) end_line(o);
        print_text(o, fatal, Sep::Eol);
        status = 1;
    }
    // Every way out parks the rotator (when asked) and closes the connections.
    if (link) link->stop();
    // Runs after each of these endings, so a report under way is finished too. A failure is
    // reported but leaves status as it is.
    const std::string printer_error = finish_report_channel(p.prediction_screen());
    if (!printer_error.empty()) std::fprintf(stderr, "zorp90: %s\n", printer_error.c_str());
    // Comes while pc still has its frontend, and before the closing messages, which should stand
    // on the restored terminal.
    if (!opt.scripted) terminal_restore(pc, true);
    pc.frontend = nullptr;
    // Works from pc alone, with the frontend already detached, and so includes a fatal report
    // printed above.
    if (!opt.screen_file.empty()) {
        const std::string err = write_screen_file(pc, opt.screen_file);
        if (!err.empty()) {
            std::fprintf(stderr, "zorp90: cannot write the screen file %s\n", err.c_str());
            // The file asked for is missing: not a run that went well (a
            // signal's status stays the signal's).
            if (status == 0) status = 1;
        }
    }
    // Repeated here because the copy on the emulated screen is gone once the terminal is restored,
    // and a scripted run has no visible screen.
    if (!fatal.empty()) std::fprintf(stderr, "%s\n", fatal.c_str());
    if (link)
        for (const std::string& m : link->kept_messages()) std::fprintf(stderr, "zorp90: %s\n", m.c_str());
    return status;
}

}  // namespace

// The returned run holds the shared owner of the options, while the functions declared on root
// hold plain references. The caller must therefore keep the Command until the parse is done, even
// if it never calls the run.
Command add_interactive_command(CLI::App& root) {
    auto options = std::make_shared<InteractiveOptions>();
    declare(root, *options);
    // The two streams are ignored: the session draws through its frontend and writes messages to
    // stderr directly.
    return {&root, [options](std::FILE*, std::FILE*) { return run(*options); }};
}

}  // namespace zorp
