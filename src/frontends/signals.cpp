/*
 * Notes the first exit signal in a flag and turns it into a ProgramExit exception later, in
 * ordinary code rather than inside the handler.
 */
#include "frontends/signals.h"

#include <cstring>

#include "formats/errors.h"

namespace zorp {

namespace {

volatile std::sig_atomic_t g_signal = 0;

extern "C" void note_signal(int signo) {
    if (g_signal == 0) g_signal = signo;
}

}  // namespace

void catch_exit_signals() {
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = note_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaction(s, &sa, nullptr);
}

void throw_on_exit_signal() {
    // SIGINT, number 2, gives exit status 130.
    if (g_signal != 0) throw ProgramExit{128 + g_signal};
}

volatile std::sig_atomic_t* exit_signal_flag() { return &g_signal; }

}  // namespace zorp
