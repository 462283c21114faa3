// What the terminal says about itself before curses takes it over: whether it
// shows sixel images (primary device attributes list 4) or images of the
// kitty graphics protocol (it answers the protocol's query), and the pixel
// size of its cells and of its text area.
#pragma once
#include <csignal>
#include <string>
#include <string_view>

#include "frontends/terminal.h"

namespace zorp {

struct TerminalReplies {
    bool device_attributes = false;  // the primary device attributes came
    bool sixel = false;              // ... and list sixel graphics (4)
    bool kitty = false;              // the kitty graphics query was answered OK
    int cell_width = 0, cell_height = 0;  // CSI 6 ; height ; width t
    int text_width = 0, text_height = 0;  // CSI 4 ; height ; width t
};

// The questions, in this order: the kitty graphics query (a 1 x 1 image that
// is not stored), the cell size (CSI 16 t), the text area size (CSI 14 t) and
// the primary device attributes (CSI c). Every terminal answers the last one,
// and in order, so its answer ends the wait.
inline constexpr std::string_view kProbeQuestions =
    "\033_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\033\\"
    "\033[16t"
    "\033[14t"
    "\033[c";

// Takes the complete answers from the front of `buffer` into `replies`,
// leaving an answer that has not fully arrived. Bytes that belong to no
// answer (keys typed meanwhile) are moved to `typed`.
void take_replies(std::string& buffer, TerminalReplies& replies, std::string& typed);

struct ProbeResult {
    TerminalReplies replies;
    bool complete = false;  // the device attributes came before the time ran out
    std::string typed;      // keys typed meanwhile, in order
};

// Asks the terminal on out_fd and reads the answers from in_fd (a terminal),
// with echo and line editing off meanwhile, for at most timeout_ms. Stops
// early when *stop becomes non-zero (a signal came).
ProbeResult probe_terminal(int in_fd, int out_fd, int timeout_ms, const volatile std::sig_atomic_t* stop);

// Why the terminal type `term` (the value of TERM, maybe null) cannot carry
// the program: unset, unknown, or without cursor addressing (as "dumb");
// empty when it can.
std::string terminal_type_problem(const char* term);

// tmux and screen do not pass images on reliably.
bool inside_multiplexer(const char* tmux, const char* sty, const char* term);

enum class ImageProtocol { None, Sixel, Kitty };

// The protocol to use: the named one, or for Auto the one the answers offer
// (kitty before sixel: it is exact and needs no palette); None for braille.
// Auto inside a multiplexer is braille without asking.
ImageProtocol choose_protocol(GraphicsChoice choice, bool multiplexer, const ProbeResult& probe);

}  // namespace zorp
