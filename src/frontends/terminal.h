// The interactive front-end: the emulated screen and keyboard in a real
// terminal (ncursesw). The only part of the program that knows curses.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "pc/pc.h"

namespace zorp {

// How the map view's pixels reach the terminal: braille characters, or an
// image in one of the terminal image protocols; auto asks the terminal.
enum class GraphicsChoice { Auto, Braille, Sixel, Kitty };
// "auto", "braille", "sixel" or "kitty"; false for anything else.
bool parse_graphics_choice(std::string_view text, GraphicsChoice& out);

struct TerminalOptions {
    GraphicsChoice graphics = GraphicsChoice::Auto;
};

// Opens the terminal (ncursesw): raw-ish input, no echo, keypad decoding.
// Installs handlers for SIGINT, SIGTERM, SIGHUP and SIGQUIT that only note
// the signal; the next keyboard read or repaint then throws
// ProgramExit{128 + signal}. Throws FatalError when standard input or output
// is not a terminal, or when the terminal type cannot place the cursor.
// With GraphicsChoice::Auto (outside tmux and screen) it first asks the
// terminal which image protocol it shows, waiting at most a fifth of a second.
std::unique_ptr<Frontend> make_terminal_frontend(const TerminalOptions& options = {});

// Pictures printed in the flow of the terminal's text (not a full-screen
// view): as an image (sixel or kitty) or in braille characters.
enum class InlineKind { Braille, Sixel, Kitty };
struct InlinePictures {
    InlineKind kind = InlineKind::Braille;
    int cell_width = 0, cell_height = 0;  // pixels of a cell (images)
    int cols = 80, rows = 24;             // the window's size in cells
    bool utf8 = true, colours = true;
};
// The terminal on standard output, asked (as make_terminal_frontend asks)
// which images it shows; nullopt with the reason in why_not when standard
// input or output is not a terminal.
std::optional<InlinePictures> open_inline_pictures(GraphicsChoice choice, std::string& why_not);
// The pixel size a picture should have: about 24 rows high and as wide
// (braille: 2 x 4 dots a cell).
void inline_picture_size(const InlinePictures& t, int& width, int& height);
// Prints an RGB picture (3 bytes a pixel, rows from the top) at the cursor,
// the cursor then at the start of the line below it.
void print_inline_picture(const InlinePictures& t, const uint8_t* rgb, int width, int height);

// Restores the terminal (echo, canonical mode, cursor visible); idempotent and
// safe to call at any way out. When show_final is true, the 25 text rows of
// the emulated screen (screen_row(pc, r), trailing blanks trimmed) are printed
// to stdout afterwards so that they stay visible in the terminal.
void terminal_restore(Pc& pc, bool show_final);

}  // namespace zorp
