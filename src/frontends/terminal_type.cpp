// Whether the terminal type can carry a full-screen program. Apart from
// terminal.cpp because <term.h> defines the capability names as macros.
#include <unistd.h>

#include <string>

#include "frontends/terminal_probe.h"

// NCURSES_NOMACROS keeps curses functions from being defined as macros.
#define NCURSES_WIDECHAR 1
#define NCURSES_NOMACROS 1
#include <curses.h>
#include <term.h>

namespace zorp {

std::string terminal_type_problem(const char* term) {
    const std::string name = term ? term : "";
    const std::string advice = "; ZORP90 needs a terminal that can place the cursor (set TERM to its type, "
                               "for example TERM=xterm-256color, or use --keys FILE to run without one)";
    if (name.empty()) return "TERM is not set" + advice;
    int error = 0;
    // setupterm() replaces cur_term, so the current one is kept and put back afterwards.
    TERMINAL* saved = cur_term;
    // Given a place for the error code, setupterm() returns ERR on failure; with a null pointer it
    // would print a message and exit the program.
    if (setupterm(name.c_str(), STDOUT_FILENO, &error) != OK) {
        set_curterm(saved);
        return "the terminal type \"" + name + "\" is unknown" + advice;
    }
    const char* cup = tigetstr("cup");
    // tigetstr() gives null for an absent capability and (char*)-1 for a name that is no string
    // capability.
    const bool addressable = cup != nullptr && cup != reinterpret_cast<const char*>(-1) && *cup;
    // set_curterm() hands back the entry setupterm() made, which must be freed here.
    TERMINAL* probed = set_curterm(saved);
    del_curterm(probed);
    if (!addressable) return "the terminal type \"" + name + "\" cannot place the cursor" + advice;
    return {};
}

}  // namespace zorp
