/*
 * Turns the command-line arguments into an Options record and holds the help text. parse_options
 * walks the arguments once, from left to right, and stores values as they are accepted; the first
 * bad one ends the walk with a message in `error`. Clock values go through parse_clock, while
 * endpoints, rotator settings and frequencies go to parsers in link, which also give the reason
 * for a refusal. The rule that ties two options together is checked after the walk. When false
 * comes back the record may be half filled, so the caller should not act on it.
 */
#include "app/options.h"

#include <cstdio>

#include "core/time.h"

namespace zorp {

// Some defaults named in this text are applied elsewhere: the classic model, the clock step of 0
// and the rotator threshold of 2 are initialisers in Options, so a change to one has to be made in
// both places. The result points to a string literal, which lasts for the whole run and must not
// be freed.
const char* usage_text() {
    return "Usage: zorp90 [options]\n"
           "ZORP90 - satellite tracking and pass prediction for amateur-radio ground stations.\n"
           "\n"
           "Options:\n"
           "  -C DIR                 the data files (ZORP.TLE, ZORPGRND.DAT, ZORPCGA.MAP,\n"
           "                         the default ZORP.PRN) are in DIR (default: the current\n"
           "                         folder when it holds ZORP.TLE or ZORPGRND.DAT, else\n"
           "                         $XDG_DATA_HOME/zorp90 or ~/.local/share/zorp90, made on\n"
           "                         first use with the sample files)\n"
           "  --keys FILE            run without a terminal, taking the keys from FILE\n"
           "                         (LF = Enter; <Enter> <Esc> <BS> <Tab> <F1>..<F10> <Up>\n"
           "                         <Down> <Left> <Right> <lt> <Idle N>)\n"
           "  --screen FILE          at the end write the 80 x 25 screen to FILE\n"
           "                         (and FILE.pbm in graphics mode)\n"
           "  --clock \"MM-DD-YYYY HH:MM:SS\"\n"
           "                         set the computer's local clock\n"
           "  --clock-step S         real-time tracking's clock readings advance by S seconds\n"
           "                         each (needs --clock; default 0)\n"
           "  --printer DEST         where the printer output goes: a file (appended to) or\n"
           "                         \"|command\" (piped to the command, run with sh -c);\n"
           "                         default: ZORP.PRN in the data folder\n"
           "  --model classic|sgp4   the orbit model of the screens and reports: the classic\n"
           "                         Kepler model (default) or SGP4/SDP4\n"
           "  --version              show the name and version\n"
           "  --graphics auto|braille|sixel|kitty\n"
           "                         how the map view shows its pixels: braille characters,\n"
           "                         or an image in the terminal's sixel or kitty protocol;\n"
           "                         auto (the default) asks the terminal, and uses braille\n"
           "                         inside tmux or screen\n"
           "\n"
           "Rotator and radio (real-time tracking drives them through hamlib's daemons):\n"
           "  --rotator HOST[:PORT]  rotctld's address (default port 4533)\n"
           "  --radio HOST[:PORT]    rigctld's address (default port 4532)\n"
           "  --track SEL            the satellite they follow (a name, whole or a unique\n"
           "                         beginning, or a catalogue number); F10 in the map view\n"
           "                         chooses another\n"
           "  --downlink MHZ         the radio's receive frequency before the Doppler shift\n"
           "                         (default: the satellite's beacon)\n"
           "  --uplink MHZ           its transmit frequency (split, on VFO B)\n"
           "  --rotator-limits AZMIN:AZMAX:ELMAX\n"
           "                         the rotator's range (default: the rotator's own,\n"
           "                         else 0:360:90)\n"
           "  --rotator-threshold DEG\n"
           "                         the least move worth a new position (default 2)\n"
           "  --park AZ:EL           where the rotator waits between passes\n"
           "  --help                 show this text\n"
           "\n"
           "Command-line modes (see zorp90 passes --help, zorp90 look --help):\n"
           "  zorp90 passes ...      the passes of any number of satellites over any number\n"
           "                         of stations, as text, CSV or JSON\n"
           "  zorp90 look ...        where they are seen at a time or over a span\n";
}

// Checks the layout first, then the digits, the ranges and last the length of the month. `out` is
// written only when all of these pass, so on false the caller's old value stands.
bool parse_clock(const std::string& text, LocalTime& out) {
    int mo, d, y, h, mi, s;
    char tail;
    // The length has to be tested first, because the tests after it and the digit loop index up to
    // text[18]. Nineteen is 10 for the date, 1 for the blank and 8 for the time, so "1-5-2024
    // 8:00:00", without its leading zeros, is refused.
    if (text.size() != 19 || text[2] != '-' || text[5] != '-' || text[10] != ' ' ||
        text[13] != ':' || text[16] != ':')
        return false;
    // sscanf's %d skips leading blanks and takes a sign, so without this loop " 1" or "+1" would
    // pass as a month.
    for (size_t i : {0, 1, 3, 4, 6, 7, 8, 9, 11, 12, 14, 15, 17, 18})
        if (text[i] < '0' || text[i] > '9') return false;
    // Text after the seconds would fill `tail` and make the count 7, hence the test for exactly 6.
    // %d reads decimal whatever the leading zeros, so "08" is 8.
    if (std::sscanf(text.c_str(), "%2d-%2d-%4d %2d:%2d:%2d%c", &mo, &d, &y, &h, &mi, &s, &tail) != 6)
        return false;
    // Hours, minutes and seconds need no lower bound, since digits alone cannot make a negative
    // number. The month must be known to be 1 to 12 before days_in_month is asked about it. A leap
    // second written as 60 is refused.
    if (mo < 1 || mo > 12 || y < 1 || h > 23 || mi > 59 || s > 59) return false;
    // Catches what the plain ranges let through: 02-30-2024 gets this far and fails here.
    if (d < 1 || d > days_in_month(y, mo)) return false;
    out = {y, mo, d, h, mi, s};
    return true;
}

// An option given twice keeps its last value. --help and --version only set a flag and the walk
// goes on, so a bad argument after them still makes the call fail.
bool parse_options(const std::vector<std::string>& args, Options& o, std::string& error) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the next argument as the option's value and moves `i` past it, so the loop does
        // not read it as an option. `a` stays bound to the option's own element, so messages built
        // afterwards still name the option.
        const auto value = [&](std::string& v) {
            if (i + 1 >= args.size()) {
                error = "option " + a + " needs a value";
                return false;
            }
            // The value is taken whatever it looks like: in "--keys --screen" the file name is
            // "--screen".
            v = args[++i];
            return true;
        };
        std::string v;
        if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--model") {
            if (!value(v)) return false;
            if (v == "classic") {
                o.model = ModelKind::Classic;
            } else if (v == "sgp4") {
                o.model = ModelKind::Sgp4;
            } else {
                error = "bad --model value \"" + v + "\" (classic or sgp4)";
                return false;
            }
        } else if (a == "--version") {
            o.version = true;
        } else if (a == "-C") {
            if (!value(o.data_dir)) return false;
            // An empty folder is refused, so an empty data_dir in the record means that -C was not
            // given.
            if (o.data_dir.empty()) {
                error = "option -C needs a folder";
                return false;
            }
        } else if (a == "--keys") {
            if (!value(o.keys_file)) return false;
            // Kept apart from the name, so the option counts as given even when keys_file is
            // empty.
            o.scripted = true;
        } else if (a == "--screen") {
            if (!value(o.screen_file)) return false;
        } else if (a == "--printer") {
            if (!value(o.printer)) return false;
            // A lone "|" announces a command but names none. Refusing the empty string leaves an
            // empty `printer` to mean that the option was absent.
            if (o.printer.empty() || o.printer == "|") {
                error = "option --printer needs a file or \"|command\"";
                return false;
            }
        } else if (a == "--graphics") {
            if (!value(v)) return false;
            if (!parse_graphics_choice(v, o.graphics)) {
                error = "bad --graphics value \"" + v + "\" (expected auto, braille, sixel or kitty)";
                return false;
            }
        } else if (a == "--clock") {
            if (!value(v)) return false;
            if (!parse_clock(v, o.clock)) {
                error = "bad --clock value \"" + v + "\" (expected \"MM-DD-YYYY HH:MM:SS\")";
                return false;
            }
            o.clock_given = true;
        } else if (a == "--clock-step") {
            if (!value(v)) return false;
            long long n = 0;
            // At most 9 digits gives 999999999 at the largest, which fits a 32-bit int, so neither
            // stoll nor the conversion to int below can overflow. The empty string, "-5" and "1.5"
            // all end with `ok` false, while "007" is 7.
            bool ok = !v.empty() && v.size() <= 9;
            for (char c : v) ok = ok && c >= '0' && c <= '9';
            if (ok) n = std::stoll(v);
            if (!ok) {
                error = "bad --clock-step value \"" + v + "\" (a whole number of seconds, 0 or more)";
                return false;
            }
            o.clock_step = int(n);
            o.clock_step_given = true;
        } else if (a == "--rotator" || a == "--radio") {
            if (!value(v)) return false;
            // Both addresses share this branch; `rot` picks the default port and the field to
            // fill. Parsing goes into a local, so the optional field is set only by a value that
            // was accepted.
            link::Endpoint e;
            std::string why;
            const bool rot = a == "--rotator";
            if (!link::parse_endpoint(v, rot ? link::kRotctldPort : link::kRigctldPort, e, why)) {
                error = "bad " + a + " value \"" + v + "\" (" + why + ")";
                return false;
            }
            (rot ? o.rotator : o.radio) = e;
        } else if (a == "--track") {
            if (!value(o.track)) return false;
            // Refuses the empty string and one made of blanks only. Otherwise the text is kept as
            // typed, outer blanks included.
            if (o.track.find_first_not_of(' ') == std::string::npos) {
                error = "option --track needs a satellite";
                return false;
            }
        } else if (a == "--rotator-limits" || a == "--rotator-threshold" || a == "--park" || a == "--downlink" ||
                   a == "--uplink") {
            if (!value(v)) return false;
            std::string why;
            // Just one of the tests below matches `a`, and its parser sets `ok` and `why` for the
            // shared message. An option added to the outer condition needs its own test here too,
            // or `ok` stays false and its every value is refused without a reason.
            bool ok = false;
            if (a == "--rotator-limits") {
                link::RotatorLimits limits;
                ok = link::parse_rotator_limits(v, limits, why);
                // Assigned only on success, because an optional that holds a value overrides the
                // rotator's own range.
                if (ok) o.rotator_limits = limits;
            }
            if (a == "--rotator-threshold") ok = link::parse_rotator_threshold(v, o.rotator_threshold, why);
            if (a == "--park") {
                link::AzEl park;
                ok = link::parse_park(v, park, why);
                if (ok) o.park = park;
            }
            if (a == "--downlink") ok = link::parse_frequency_mhz(v, o.downlink_hz, why);
            if (a == "--uplink") ok = link::parse_frequency_mhz(v, o.uplink_hz, why);
            if (!ok) {
                error = "bad " + a + " value \"" + v + "\" (" + why + ")";
                return false;
            }
        } else {
            // Arguments without a dash end up here as well, since this parser takes no plain
            // words.
            error = "unknown option " + a + " (see zorp90 --help)";
            return false;
        }
    }
    // Tested after the loop so that the order does not matter: --clock-step may stand before
    // --clock.
    if (o.clock_step_given && !o.clock_given) {
        error = "--clock-step needs --clock";
        return false;
    }
    return true;
}

}  // namespace zorp
