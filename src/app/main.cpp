// zorp90: satellite tracking and pass prediction.
#include <malloc.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "app/commands/command.h"
#include "frontends/signals.h"

using namespace zorp;

namespace {

// "zorp90: MESSAGE (see zorp90 passes --help)" on standard error; status 2.
int usage_error(std::string message, const CLI::App* command) {
    if (message.size() > 1 && std::isupper((unsigned char)message[0]) && std::islower((unsigned char)message[1]))
        message[0] = char(std::tolower((unsigned char)message[0]));
    std::string help = "zorp90";
    if (command && command->get_parent()) help += " " + command->get_name();
    std::fprintf(stderr, "zorp90: %s (see %s --help)\n", message.c_str(), help.c_str());
    return 2;
}

// The help or version text on standard output: status 0, or 1 with a
// message when it cannot be written (a full disk, a closed output).
int print_or_fail(const std::string& text) {
    errno = 0;
    if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0 || std::ferror(stdout)) {
        const int e = errno;
        std::fprintf(stderr, "zorp90: the output cannot be written%s%s\n", e ? ": " : "", e ? std::strerror(e) : "");
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);
    // A file size limit makes a write fail with a message instead of ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
    // Large blocks (a day of `zorp90 passes` rows, freed whole when written)
    // are mapped rather than taken from the heap: they go back to the system
    // at once instead of leaving holes that the next, larger lists do not
    // fit, so memory stays at one day's rows however long the window.
    mallopt(M_MMAP_THRESHOLD, 64 << 10);
    // The heaps grow 64 MiB at a time rather than 128 KiB: the pass mode's
    // threads, filling their first blocks of rows at once, otherwise queue
    // for the system's lock on the address space at each small growth (a
    // first block on 15 cores kept only 8 busy). Only address space is
    // taken ahead: pages still come as they are used.
    mallopt(M_TOP_PAD, 64 << 20);

    CLI::App root;
    configure_root(root);
    root.set_version_flag("--version", std::string("zorp90 ") + ZORP_VERSION, "show the name and version");
    const Command interactive = add_interactive_command(root);
    const std::vector<Command> modes = {add_passes_command(root), add_look_command(root), add_merge_command(root),
                                         add_update_command(root), add_schedule_command(root),
                                         add_station_command(root), add_map_command(root)};
    for (const Command& m : modes) m.app->group("Modes");

    // The command the arguments name: a mode word comes first.
    const Command* command = &interactive;
    if (argc > 1)
        for (const Command& m : modes)
            if (m.app->get_name() == argv[1]) command = &m;
    try {
        root.parse(argc, argv);
        for (const Command& m : modes)
            if (m.app->parsed() && command != &m)
                throw UsageError{"the mode word " + m.app->get_name() + " comes first"};
        if (command == &interactive) return command->run(stdout, stderr);
        // A mode stops between rows on SIGINT, SIGTERM, SIGHUP or SIGQUIT, and
        // when the reader of its output goes away; it then ends by that signal
        // (status 128 + n in the shell), quietly.
        catch_exit_signals();
        const int status = command->run(stdout, stderr);
        if (status > 128 && status < 128 + 65) {
            std::fflush(stderr);
            std::signal(status - 128, SIG_DFL);
            std::raise(status - 128);
        }
        return status;
    } catch (const CLI::CallForHelp&) {
        return print_or_fail(root.help());
    } catch (const CLI::CallForVersion& e) {
        return print_or_fail(std::string(e.what()) + "\n");
    } catch (const CLI::ParseError& e) {
        return usage_error(e.what(), command->app);
    } catch (const UsageError& e) {
        return usage_error(e.message, command->app);
    }
}
