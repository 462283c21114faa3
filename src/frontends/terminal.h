// The interactive front-end: the emulated screen and keyboard in a real
// terminal (ncursesw). The only part of the program that knows curses.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>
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
// The pixel size a picture should have: up to 24 rows high (three rows fewer
// than the window) and 1.4 times as wide, within the window (braille: 2 x 4
// dots a cell).
void inline_picture_size(const InlinePictures& t, int& width, int& height);
// Prints an RGB picture (3 bytes a pixel, rows from the top) at the cursor,
// the cursor then at the start of the line below it.
void print_inline_picture(const InlinePictures& t, const uint8_t* rgb, int width, int height);

// A live full-screen picture (zorp90 map), redrawn once a second and after
// every key, a status line under it.
struct LiveText {
    int row = 0, col = 0;  // cells from the top left
    std::string text;
    int colour = 0;  // 0 the terminal's own, 1..7 its basic colours
};
class LivePicture {
public:
    virtual ~LivePicture() = default;
    // Draws into an area of width x height pixels (at most) as RGB (3 bytes a
    // pixel), setting the size used. For braille (cells of cell_w x cell_h
    // pixels) names go into `texts` instead of the picture.
    virtual void draw(int width, int height, bool braille, double cell_w, double cell_h, std::vector<uint8_t>& rgb,
                      int& used_width, int& used_height, std::vector<LiveText>& texts) = 0;
    virtual std::string status() = 0;
    enum Key { Up = 256, Down, Left, Right };
    // A character (1..126: Enter 13, Escape 27, Backspace 8) or an arrow;
    // false ends the view.
    virtual bool key(int key) = 0;
};
// Shows the picture until key() says false. Throws FatalError when standard
// input or output is not a terminal and ProgramExit{128 + signal} on a
// signal, the terminal restored either way.
void run_live_picture(const TerminalOptions& options, LivePicture& picture);

// Restores the terminal (echo, canonical mode, cursor visible); idempotent and
// safe to call at any way out. When show_final is true, the 25 text rows of
// the emulated screen (screen_row(pc, r), trailing blanks trimmed) are printed
// to stdout afterwards so that they stay visible in the terminal.
void terminal_restore(Pc& pc, bool show_final);

}  // namespace zorp
