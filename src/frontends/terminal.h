// The interactive front-end: the emulated screen and keyboard in a real
// terminal (ncursesw). The only part of the program that knows curses.
#pragma once
#include <memory>

#include "pc/pc.h"

namespace zorp {

// Opens the terminal (ncursesw): raw-ish input, no echo, keypad decoding.
// Installs handlers for SIGINT, SIGTERM and SIGHUP that only note the signal;
// the next keyboard read or repaint then throws ProgramExit{128 + signal}.
// Throws FatalError when standard input or output is not a usable terminal.
std::unique_ptr<Frontend> make_terminal_frontend();

// Restores the terminal (echo, canonical mode, cursor visible); idempotent and
// safe to call at any way out. When show_final is true, the 25 text rows of
// the emulated screen (screen_row(pc, r), trailing blanks trimmed) are printed
// to stdout afterwards so that they stay visible in the terminal.
void terminal_restore(Pc& pc, bool show_final);

}  // namespace zorp
