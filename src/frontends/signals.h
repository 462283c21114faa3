// The signals that end the program (SIGINT, SIGTERM, SIGHUP, SIGQUIT): noted
// by a handler and acted on where the program polls, so that every way out
// runs the same clean-up (the terminal restored, devices closed).
#pragma once
#include <csignal>

namespace zorp {

// Installs the handlers (without SA_RESTART: a waiting read wakes up at once).
void catch_exit_signals();
// Throws ProgramExit{128 + n} when signal n has come.
void throw_on_exit_signal();
// The flag the handler sets (0: none yet), for waits that watch it.
volatile std::sig_atomic_t* exit_signal_flag();

}  // namespace zorp
