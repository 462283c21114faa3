// zorp90: satellite tracking and pass prediction.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "app/data_folder.h"
#include "app/modes.h"
#include "app/options.h"
#include "app/selection.h"
#include "app/tracking_link.h"
#include "app/update_command.h"
#include "core/text.h"
#include "formats/classic_elements.h"
#include "formats/text_writer.h"
#include "screens/prediction.h"
#include "screens/program.h"
#include "formats/data_files.h"
#include "formats/errors.h"
#include "pc/screenfile.h"
#include "frontends/scripted.h"
#include "frontends/signals.h"
#include "frontends/terminal.h"

using namespace zorp;

namespace {

std::string env_text(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// The start-up warnings stay readable for three seconds; keys typed meanwhile
// stay for the menu. A signal still ends the program at once (present throws).
void hold_three_seconds(Program& p) {
    for (int i = 0; i < 60; ++i) {
        present(p.pc);
        timespec ts{0, 50'000'000};
        nanosleep(&ts, nullptr);
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);
    // A file size limit makes a write fail with a message instead of ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (is_mode(args)) return run_mode(args, stdout, stderr);
    if (!args.empty() && args[0] == "update") return update_command(args, stdout, stderr);
    Options opt;
    std::string error;
    if (!parse_options(args, opt, error)) {
        std::fprintf(stderr, "zorp90: %s\n", error.c_str());
        return 2;
    }
    if (opt.help) {
        std::fputs(usage_text(), stdout);
        return 0;
    }
    if (opt.version) {
        std::printf("zorp90 %s\n", ZORP_VERSION);
        return 0;
    }
    std::vector<ScriptKey> keys;
    if (opt.scripted) {
        std::string text;
        const FileReadError e = read_whole_file(opt.keys_file, text);
        if (e.result != ReadResult::Ok) {
            error = "the key file: " + read_error_text(e, opt.keys_file);
        } else {
            parse_key_script(text, keys, error);
        }
        if (!error.empty()) {
            std::fprintf(stderr, "zorp90: %s\n", error.c_str());
            return 2;
        }
    }

    auto program = std::make_unique<Program>();
    Program& p = *program;
    const DataFolder folder = choose_data_folder(
        {opt.data_dir, env_text("XDG_DATA_HOME"), env_text("HOME"), bundled_sample_dir()});
    if (!folder.error.empty()) {
        std::fprintf(stderr, "zorp90: %s\n", folder.error.c_str());
        return 1;
    }
    p.paths.data_dir = folder.dir;
    if (!folder.notice.empty()) p.startup_notes.push_back(folder.notice);
    p.paths.printer_dest = opt.printer;
    p.pc.clock.fixed = opt.clock_given;
    p.pc.clock.set = opt.clock;
    p.pc.clock.step_seconds = opt.clock_step;
    p.echo_startup = opt.scripted;
    p.model = opt.model;

    // The rotator and radio, and the satellite they follow first: a --track
    // that names no satellite of the element file is a bad value (an element
    // file that cannot be read is start-up's to report).
    if (!opt.track.empty()) {
        std::vector<ElementSet> sets;
        try {
            sets = read_elements_text(read_data_file(p.paths, kElementFile), std::string(kElementFile)).sets;
        } catch (const FatalError&) {
        }
        std::vector<size_t> chosen;
        if (!sets.empty()) {
            if (!select_satellites(sets, {opt.track}, chosen, error)) {
                std::fprintf(stderr, "zorp90: --track %s\n", error.c_str());
                return 2;
            }
            p.follow_name = to_upper(trim(sets[chosen.front()].name));
        }
    }
    std::unique_ptr<HamlibTrackingLink> link;
    if (opt.rotator || opt.radio) {
        link::LinkConfig config;
        config.rotator = opt.rotator;
        config.radio = opt.radio;
        config.limits = opt.rotator_limits;
        config.threshold_deg = opt.rotator_threshold;
        config.park = opt.park;
        config.downlink_hz = opt.downlink_hz;
        config.uplink_hz = opt.uplink_hz;
        config.scripted = opt.scripted;
        link = std::make_unique<HamlibTrackingLink>(config, opt.scripted ? stderr : nullptr);
        p.link = link.get();
    }
    // Signals end a scripted run through the same clean-up as a terminal run.
    if (opt.scripted) catch_exit_signals();

    std::unique_ptr<Frontend> frontend;
    try {
        if (opt.scripted) {
            frontend = make_scripted_frontend(std::move(keys));
        } else {
            TerminalOptions terminal;
            terminal.graphics = opt.graphics;
            frontend = make_terminal_frontend(terminal);
            p.hold_screen = hold_three_seconds;
        }
    } catch (const FatalError& e) {
        std::fprintf(stderr, "zorp90: %s\n", e.what());
        return 1;
    }
    p.pc.frontend = frontend.get();

    int status = 0;
    std::string fatal;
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
        Output o = screen_output(p.pc);
        if (output_column(o) != 1) end_line(o);
        print_text(o, fatal, Sep::Eol);
        status = 1;
    }
    // Every way out parks the rotator (when asked) and closes the connections.
    if (link) link->stop();
    const std::string printer_error = finish_report_channel(p);
    if (!printer_error.empty()) std::fprintf(stderr, "zorp90: %s\n", printer_error.c_str());
    if (!opt.scripted) terminal_restore(p.pc, true);
    p.pc.frontend = nullptr;
    if (!opt.screen_file.empty()) {
        const std::string err = write_screen_file(p.pc, opt.screen_file);
        if (!err.empty()) std::fprintf(stderr, "zorp90: cannot write the screen file %s\n", err.c_str());
    }
    if (!fatal.empty()) std::fprintf(stderr, "%s\n", fatal.c_str());
    if (link)
        for (const std::string& m : link->kept_messages()) std::fprintf(stderr, "zorp90: %s\n", m.c_str());
    return status;
}
