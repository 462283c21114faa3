#include "app/options.h"

#include <cstdio>

#include "core/time.h"

namespace zorp {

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
           "  --help                 show this text\n";
}

bool parse_clock(const std::string& text, LocalTime& out) {
    int mo, d, y, h, mi, s;
    char tail;
    if (text.size() != 19 || text[2] != '-' || text[5] != '-' || text[10] != ' ' ||
        text[13] != ':' || text[16] != ':')
        return false;
    for (size_t i : {0, 1, 3, 4, 6, 7, 8, 9, 11, 12, 14, 15, 17, 18})
        if (text[i] < '0' || text[i] > '9') return false;
    if (std::sscanf(text.c_str(), "%2d-%2d-%4d %2d:%2d:%2d%c", &mo, &d, &y, &h, &mi, &s, &tail) != 6)
        return false;
    if (mo < 1 || mo > 12 || y < 1 || h > 23 || mi > 59 || s > 59) return false;
    if (d < 1 || d > days_in_month(y, mo)) return false;
    out = {y, mo, d, h, mi, s};
    return true;
}

bool parse_options(const std::vector<std::string>& args, Options& o, std::string& error) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const auto value = [&](std::string& v) {
            if (i + 1 >= args.size()) {
                error = "option " + a + " needs a value";
                return false;
            }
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
            if (o.data_dir.empty()) {
                error = "option -C needs a folder";
                return false;
            }
        } else if (a == "--keys") {
            if (!value(o.keys_file)) return false;
            o.scripted = true;
        } else if (a == "--screen") {
            if (!value(o.screen_file)) return false;
        } else if (a == "--printer") {
            if (!value(o.printer)) return false;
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
            bool ok = !v.empty() && v.size() <= 9;
            for (char c : v) ok = ok && c >= '0' && c <= '9';
            if (ok) n = std::stoll(v);
            if (!ok) {
                error = "bad --clock-step value \"" + v + "\" (a whole number of seconds, 0 or more)";
                return false;
            }
            o.clock_step = int(n);
            o.clock_step_given = true;
        } else {
            error = "unknown option " + a + " (see zorp90 --help)";
            return false;
        }
    }
    if (o.clock_step_given && !o.clock_given) {
        error = "--clock-step needs --clock";
        return false;
    }
    return true;
}

}  // namespace zorp
