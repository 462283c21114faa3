// The interactive front-end on ncursesw.
//
// The emulated PC (pc.h) holds the screen; this file only shows it. Every
// repaint writes the 80 x 25 cells into stdscr and lets curses send the cells
// that differ from what the terminal already shows. Repaints are throttled to
// about 30 a second, a keyboard poll may wait up to 5 ms and the bell rings at
// most once a second, so that the tracking loop (which never waits) neither
// floods the terminal nor burns a core.
//
// The graphics screen shows in braille characters (in a window of at least
// 160 x 50 at twice the resolution), or, in a terminal that shows images, as
// an image (sixel or the kitty graphics protocol) over the rows that show
// pixels; the rows below it stay text. Curses never learns of the image: the
// cells under it stay blank in stdscr, so that curses never writes there, and
// the image goes out after curses has sent its changes, between a save and a
// restore of the cursor. A clear of the screen (a new layout) takes the image
// away and the whole image is sent again; otherwise sixel sends only the cells
// that changed and kitty the whole image anew. Images are limited to what a
// link of kImageBytesPerSecond carries.
#include "frontends/terminal.h"
#include "frontends/signals.h"

#include <langinfo.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "formats/data_files.h"
#include "formats/errors.h"
#include "frontends/braille.h"
#include "frontends/image_protocols.h"
#include "frontends/pixel_view.h"
#include "frontends/terminal_probe.h"

#define NCURSES_WIDECHAR 1
#define NCURSES_NOMACROS 1
#include <curses.h>

namespace zorp {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kRepaintInterval = std::chrono::milliseconds(33);
constexpr auto kBeepInterval = std::chrono::seconds(1);
constexpr int kPollMs = 5;       // longest wait of a keyboard poll
constexpr int kWakeMs = 50;      // a waiting read wakes this often for signals
constexpr int kEscDelayMs = 25;  // Escape alone vs. the start of a sequence
constexpr int kProbeMs = 200;    // longest wait for the terminal's answers
// After answers that did not come in time, Escape sequences that look like
// them are dropped for this long instead of being read as keys.
constexpr auto kLateAnswers = std::chrono::seconds(10);
constexpr long kImageBytesPerSecond = 250'000;
constexpr uint32_t kKittyImageId = 0x5A0390;
constexpr CellSize kDefaultCell{8, 16};  // a protocol named but no size known

// Program-wide terminal state: the exit hooks and
// terminal_restore need it without a frontend object at hand.
SCREEN* g_screen = nullptr;
bool g_active = false;       // curses owns the terminal now
bool g_opened = false;       // curses owned it at some time
bool g_final_shown = false;  // the final screen was printed
bool g_hooks_installed = false;
bool g_utf8 = false;
bool g_alt_screen = false;  // leaving curses restores the screen from before
bool g_colours = false;     // colour pairs 1..7 are the basic colours
bool g_kitty_image = false;  // a kitty image of ours may be on the screen
std::terminate_handler g_previous_terminate = nullptr;

// Writes all of s to the terminal, past interruptions: an escape sequence
// cut short would swallow whatever comes next.
void write_terminal(std::string_view s) {
    int err = 0;
    write_all(STDOUT_FILENO, s, err);  // a terminal gone is found at the next read
}

void end_curses() {
    if (!g_active) return;
    g_active = false;
    if (g_kitty_image) {
        g_kitty_image = false;
        write_terminal(kitty_delete(kKittyImageId));
    }
    endwin();
    std::fflush(stdout);
}

extern "C" void end_curses_at_exit() { end_curses(); }

[[noreturn]] void end_curses_on_terminate() {
    end_curses();
    if (g_previous_terminate) g_previous_terminate();
    std::abort();
}

void check_signal() { throw_on_exit_signal(); }

// The character a text cell shows. Codes outside the printable ASCII range
// have no dependable glyph in the terminal; they show as "?" (code 0, the
// never-written cell, as a blank).
wchar_t text_glyph(char ch) {
    auto u = static_cast<unsigned char>(ch);
    if (u == 0) return L' ';
    if (u < 32 || u > 126) return L'?';
    return static_cast<wchar_t>(u);
}

// The 8 bytes of screen memory that hold the pixels of cell (r, c), packed;
// a change of the cell's pixels changes this key.
uint64_t cell_key(const Pc& pc, int r, int c) {
    uint64_t key = 0;
    for (int y = 0; y < 8; ++y)
        key = key << 8 | pc.gfx.memory[pixel_offset(c * 8, r * 8 + y)];
    return key;
}

wchar_t dots_glyph(uint8_t dots) {
    if (g_utf8) return static_cast<wchar_t>(0x2800 + dots);
    // A terminal without UTF-8 gets a coarse density instead of braille.
    int n = std::popcount(dots);
    return n == 0 ? L' ' : n <= 2 ? L'.' : n <= 5 ? L':' : L'#';
}

// Extra key sequences beyond what the terminal description knows, so that the
// keys work when TERM does not quite match the terminal (xterm's normal and
// application cursor modes, the Linux console, rxvt-style function keys).
void define_extra_keys() {
    struct Seq {
        const char* s;
        int code;
    };
    static const Seq seqs[] = {
        {"\033[A", KEY_UP},      {"\033OA", KEY_UP},       {"\033[B", KEY_DOWN},
        {"\033OB", KEY_DOWN},    {"\033[C", KEY_RIGHT},    {"\033OC", KEY_RIGHT},
        {"\033[D", KEY_LEFT},    {"\033OD", KEY_LEFT},     {"\033OP", KEY_F(1)},
        {"\033OQ", KEY_F(2)},    {"\033OR", KEY_F(3)},     {"\033OS", KEY_F(4)},
        {"\033[11~", KEY_F(1)},  {"\033[12~", KEY_F(2)},   {"\033[13~", KEY_F(3)},
        {"\033[14~", KEY_F(4)},  {"\033[15~", KEY_F(5)},   {"\033[[A", KEY_F(1)},
        {"\033[[B", KEY_F(2)},   {"\033[[C", KEY_F(3)},    {"\033[[D", KEY_F(4)},
        {"\033[[E", KEY_F(5)},   {"\033[17~", KEY_F(6)},   {"\033[18~", KEY_F(7)},
        {"\033[19~", KEY_F(8)},  {"\033[20~", KEY_F(9)},   {"\033[21~", KEY_F(10)},
        {"\033[H", KEY_HOME},    {"\033OH", KEY_HOME},     {"\033[1~", KEY_HOME},
        {"\033[F", KEY_END},     {"\033OF", KEY_END},      {"\033[4~", KEY_END},
        {"\033[2~", KEY_IC},     {"\033[3~", KEY_DC},      {"\033[5~", KEY_PPAGE},
        {"\033[6~", KEY_NPAGE},  {"\033OM", KEY_ENTER},
    };
    for (const Seq& q : seqs)
        if (key_defined(q.s) == 0) define_key(q.s, q.code);
}

RawKey ch(uint8_t c) { return RawKey{RawKey::Char, c}; }
RawKey ext(uint8_t s) { return RawKey{RawKey::Extended, s}; }

// A character the terminal sent, as the PC keyboard gives it.
RawKey decode_char(wint_t wc) {
    switch (wc) {
        case '\r':
        case '\n': return ch(kEnter);
        case 127:
        case 8: return ch(kBackspace);
        default: break;
    }
    if (wc >= 1 && wc <= 126) return ch(static_cast<uint8_t>(wc));
    return RawKey{};  // no key of the PC's keyboard
}

// A key curses decoded from a sequence, as the PC keyboard gives it.
RawKey decode_key_code(int code) {
    if (code >= KEY_F(1) && code <= KEY_F(10))
        return ext(static_cast<uint8_t>(scan::F1 + (code - KEY_F(1))));
    switch (code) {
        case KEY_ENTER: return ch(kEnter);
        case KEY_BACKSPACE: return ch(kBackspace);
        case KEY_UP: return ext(scan::Up);
        case KEY_DOWN: return ext(scan::Down);
        case KEY_LEFT: return ext(scan::Left);
        case KEY_RIGHT: return ext(scan::Right);
        case KEY_HOME: return ext(71);
        case KEY_PPAGE: return ext(73);
        case KEY_END: return ext(79);
        case KEY_NPAGE: return ext(81);
        case KEY_IC: return ext(82);
        case KEY_DC: return ext(83);
        case KEY_BTAB: return ext(15);  // Shift-Tab
        default: return RawKey{};
    }
}

// How a repaint shows the screen.
enum class View { TooSmall, Text, Braille, FineBraille, Image };

// What the last repaint was made for.
struct Shown {
    int lines = 0, cols = 0;
    View view = View::Text;
    ImageLayout layout;
    bool operator==(const Shown&) const = default;
};

// A cell as it goes into stdscr: a character and its colour pair (0: none).
struct Cell {
    wchar_t ch = L' ';
    short pair = 0;
};

std::string cursor_to(int row, int col) {
    return "\033[" + std::to_string(row + 1) + ";" + std::to_string(col + 1) + "H";
}

class TerminalFrontend final : public Frontend {
public:
    TerminalFrontend(ImageProtocol protocol, CellSize probed_cell, bool assume_cell, bool late_answers)
        : protocol_(protocol), probed_cell_(probed_cell), assume_cell_(assume_cell) {
        if (late_answers) late_answers_until_ = Clock::now() + kLateAnswers;
    }
    ~TerminalFrontend() override { end_curses(); }

    RawKey next_key(Pc& pc, bool wait) override {
        check_signal();
        if (!wait) {
            paint(pc, false);
            RawKey k = read_terminal(pc, kPollMs);
            check_signal();
            return k;
        }
        paint(pc, true);
        for (;;) {
            RawKey k = read_terminal(pc, kWakeMs);
            check_signal();
            if (k.kind != RawKey::None) return k;
            // An image held back by the link's limit goes out while the program waits.
            if (image_pending_) paint(pc, false);
        }
    }

    void beep(Pc&) override {
        auto now = Clock::now();
        if (rang_ && now - last_beep_ < kBeepInterval) return;
        rang_ = true;
        last_beep_ = now;
        if (g_active) ::beep();
    }

    void present(Pc& pc) override {
        check_signal();
        paint(pc, false);
    }

    void poll_interrupts(Pc&) override { check_signal(); }

private:
    // One read with the given timeout; a resize repaints and counts as no key.
    RawKey read_terminal(Pc& pc, int timeout_ms) {
        auto t0 = Clock::now();
        int rc = ERR;
        wint_t wc = 0;
        if (g_active) {
            wtimeout(stdscr, timeout_ms);
            rc = wget_wch(stdscr, &wc);
        }
        if (rc == ERR) {
            // A read that fails at once, again and again, means the terminal
            // is gone (its input ended): end as if it had hung up.
            if (Clock::now() - t0 < std::chrono::milliseconds(1)) {
                if (++quick_errors_ >= 50) throw ProgramExit{128 + SIGHUP};
            } else {
                quick_errors_ = 0;
            }
            return RawKey{};
        }
        quick_errors_ = 0;
        if (rc == KEY_CODE_YES) {
            if (wc == KEY_RESIZE) {
                paint(pc, true);
                return RawKey{};
            }
            return decode_key_code(static_cast<int>(wc));
        }
        if (wc == 27 && late_answers_until_ && Clock::now() < *late_answers_until_ && swallow_answer())
            return RawKey{};
        return decode_char(wc);
    }

    // After an Escape, while answers to the start-up questions may still
    // come: reads what follows at once. An answer is dropped (true); anything
    // else is put back, to be read as keys after the Escape.
    bool swallow_answer() {
        struct Read {
            int rc;
            wint_t c;
        };
        std::vector<Read> got;
        std::string seq = "\033";
        wtimeout(stdscr, 0);
        while (seq.size() < 256) {
            wint_t c = 0;
            const int rc = wget_wch(stdscr, &c);
            if (rc == ERR) break;
            got.push_back({rc, c});
            if (rc == KEY_CODE_YES || c > 126) break;
            seq += char(c);
            TerminalReplies replies;
            std::string typed, rest = seq;
            take_replies(rest, replies, typed);
            if (!typed.empty()) break;  // not an answer
            if (rest.empty()) return true;
        }
        for (auto it = got.rbegin(); it != got.rend(); ++it) {
            if (it->rc == KEY_CODE_YES) {
                ungetch(int(it->c));
            } else {
                unget_wch(wchar_t(it->c));
            }
        }
        return false;
    }

    // Repaints when forced or when the last repaint is old enough (about 30
    // times a second while the program runs). Curses then sends only the
    // cells that differ from what the terminal shows: nothing when nothing
    // changed.
    void paint(const Pc& pc, bool force) {
        if (!g_active) return;
        auto now = Clock::now();
        if (!force && painted_ && now - last_paint_ < kRepaintInterval) return;
        last_paint_ = now;

        Shown s;
        getmaxyx(stdscr, s.lines, s.cols);
        s.view = choose_view(pc, s.lines, s.cols, s.layout);
        bool layout_changed = !painted_ || !(s == shown_);
        if (layout_changed && image_on_screen_) take_image_away();
        shown_ = s;
        painted_ = true;

        if (layout_changed) werase(stdscr);
        switch (s.view) {
            case View::TooSmall: paint_too_small(s.lines, s.cols); break;
            case View::Text: paint_text(pc); break;
            case View::Braille: paint_braille(pc, 0); break;
            case View::FineBraille: paint_fine_braille(pc); break;
            case View::Image: paint_braille(pc, s.layout.rows); break;  // the rows below the image
        }
        wnoutrefresh(stdscr);
        doupdate();
        image_pending_ = false;
        if (s.view == View::Image) update_image(pc, s.layout, now);
    }

    View choose_view(const Pc& pc, int lines, int cols, ImageLayout& layout) const {
        if (lines < kRows || cols < kCols) return View::TooSmall;
        if (pc.mode != ScreenMode::Graphics) return View::Text;
        if (protocol_ != ImageProtocol::None) {
            // An image that reached the window's last line would scroll it.
            const int rows = std::min(rows_showing_pixels(pc), lines - 1);
            layout = image_layout(rows, cell_size());
            if (!layout.empty()) return View::Image;
        }
        return lines >= kFineRows && cols >= kFineCols ? View::FineBraille : View::Braille;
    }

    // The pixel size of a cell: from the window size in pixels, else from
    // the terminal's answers at the start.
    CellSize cell_size() const {
        winsize ws{};
        if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_xpixel > 0 && ws.ws_ypixel > 0 && ws.ws_col > 0 &&
            ws.ws_row > 0)
            return {ws.ws_xpixel / ws.ws_col, ws.ws_ypixel / ws.ws_row};
        if (probed_cell_.width > 0 && probed_cell_.height > 0) return probed_cell_;
        return assume_cell_ ? kDefaultCell : CellSize{};
    }

    void paint_text(const Pc& pc) {
        for (int r = 0; r < kRows; ++r) {
            wchar_t line[kCols + 1];
            for (int c = 0; c < kCols; ++c) line[c] = text_glyph(pc.text.cells[r][c]);
            line[kCols] = L'\0';
            // Writing the bottom-right cell leaves the cursor nowhere to go;
            // curses reports that as an error but keeps the character.
            mvwaddnwstr(stdscr, r, 0, line, kCols);
        }
        bool cursor = pc.text.cursor_visible;
        set_cursor_visible(cursor);
        if (cursor) {
            int row = std::clamp(pc.text.row, 1, kRows);
            int col = std::clamp(pc.text.col, 1, kCols);
            wmove(stdscr, row - 1, col - 1);
        }
    }

    // The graphics screen in braille from row first_row on; the rows above
    // it stay blank (an image stands there).
    void paint_braille(const Pc& pc, int first_row) {
        for (int r = 0; r < kRows; ++r) {
            Cell line[kCols];
            for (int c = 0; c < kCols && r >= first_row; ++c) {
                if (pc.gfx.shows_char[r][c]) {
                    line[c].ch = text_glyph(pc.text.cells[r][c]);
                    continue;
                }
                uint64_t key = cell_key(pc, r, c);
                int i = r * kCols + c;
                if (!glyph_valid_[i] || glyph_key_[i] != key) {
                    glyph_key_[i] = key;
                    glyph_[i] = key == 0 ? dots_glyph(0) : dots_glyph(braille_dots(pc, r, c));
                    glyph_valid_[i] = true;
                }
                if (key == 0 && first_row > 0) continue;  // beside an image: no braille, a blank
                line[c].ch = glyph_[i];
                if (key != 0) line[c].pair = colour_pair(pc, c * 8, r * 8, 8);
            }
            put_row(r, line, kCols);
        }
        set_cursor_visible(false);
    }

    // The graphics screen at twice the resolution: a character of the
    // screen stands in the first of the four cells that show its cell.
    void paint_fine_braille(const Pc& pc) {
        for (int r = 0; r < kFineRows; ++r) {
            Cell line[kFineCols];
            for (int c = 0; c < kFineCols; ++c) {
                const int er = r / 2, ec = c / 2;
                if (pc.gfx.shows_char[er][ec]) {
                    if (r % 2 == 0 && c % 2 == 0) line[c].ch = text_glyph(pc.text.cells[er][ec]);
                    continue;
                }
                const uint8_t dots = braille_dots_fine(pc, r, c);
                line[c].ch = dots_glyph(dots);
                if (dots != 0) line[c].pair = colour_pair(pc, c * 4, r * 4, 4);
            }
            put_row(r, line, kFineCols);
        }
        set_cursor_visible(false);
    }

    static short colour_pair(const Pc& pc, int x, int y, int size) {
        if (!g_colours || pc.gfx.colour_marks.empty()) return 0;
        return short(mark_colour_at(pc, x, y, size, size));
    }

    // Writes a row of cells, each run of one colour at once.
    static void put_row(int y, const Cell* cells, int n) {
        wchar_t text[kFineCols + 1];
        int i = 0;
        while (i < n) {
            int j = i;
            while (j < n && cells[j].pair == cells[i].pair) {
                text[j - i] = cells[j].ch;
                ++j;
            }
            text[j - i] = L'\0';
            wattr_set(stdscr, A_NORMAL, cells[i].pair, nullptr);
            mvwaddnwstr(stdscr, y, i, text, j - i);
            i = j;
        }
        wattr_set(stdscr, A_NORMAL, 0, nullptr);
    }

    // Sends the image when it differs from what the terminal shows: sixel
    // only the changed cells, kitty the whole image. Held back while the
    // link's limit says so (a first image always goes).
    void update_image(const Pc& pc, const ImageLayout& l, Clock::time_point now) {
        render_image(pc, l, frame_);
        if (image_on_screen_ && frame_ == shown_pixels_) return;
        if (image_on_screen_ && now < next_image_at_) {
            image_pending_ = true;
            return;
        }
        const IndexedImage image{frame_.data(), l.width, l.height};
        std::string out = "\0337";  // the cursor and its attributes, as curses left them
        bool ok = true;
        if (protocol_ == ImageProtocol::Kitty) {
            const std::string png = encode_png(image);
            ok = !png.empty();
            out += cursor_to(0, l.first_col);
            out += kitty_show_png(png, kKittyImageId);
        } else {
            std::vector<CellRect> parts{{0, 0, l.rows, l.cols}};
            if (image_on_screen_) parts = changed_cells(shown_pixels_, frame_, l);
            for (const CellRect& r : parts) {
                const std::string sixel = encode_sixel(image, r.col * l.cell.width, r.row * l.cell.height,
                                                       r.cols * l.cell.width, r.rows * l.cell.height);
                if (sixel.empty()) {
                    ok = false;
                    break;
                }
                out += cursor_to(r.row, l.first_col + r.col);
                out += sixel;
            }
        }
        if (!ok) {
            // The encoder failed: braille from now on.
            if (image_on_screen_) take_image_away();
            protocol_ = ImageProtocol::None;
            image_pending_ = true;
            return;
        }
        out += "\0338";
        std::fflush(stdout);
        write_terminal(out);
        if (protocol_ == ImageProtocol::Kitty) g_kitty_image = true;
        image_on_screen_ = true;
        shown_pixels_ = frame_;
        next_image_at_ = now + std::chrono::microseconds(int64_t(out.size()) * 1'000'000 / kImageBytesPerSecond);
    }

    // Before a new layout: kitty deletes the image; for sixel curses clears
    // the screen at its next update and draws every cell anew.
    void take_image_away() {
        if (protocol_ == ImageProtocol::Kitty || g_kitty_image) {
            write_terminal(kitty_delete(kKittyImageId));
            g_kitty_image = false;
        } else {
            clearok(curscr, TRUE);
        }
        image_on_screen_ = false;
        shown_pixels_.clear();
    }

    void paint_too_small(int lines, int cols) {
        std::string msg = "ZORP90 needs a window of at least " + std::to_string(kCols) + " x " +
                          std::to_string(kRows) + " characters; this one is " +
                          std::to_string(cols) + " x " + std::to_string(lines) + ".";
        werase(stdscr);
        // Word-wrapped to the width there is.
        int row = 0;
        size_t pos = 0;
        while (pos < msg.size() && row < lines && cols > 0) {
            size_t len = std::min(msg.size() - pos, static_cast<size_t>(cols));
            if (pos + len < msg.size()) {
                size_t space = msg.rfind(' ', pos + len);
                if (space != std::string::npos && space > pos) len = space - pos;
            }
            mvwaddnstr(stdscr, row++, 0, msg.c_str() + pos, static_cast<int>(len));
            pos += len;
            while (pos < msg.size() && msg[pos] == ' ') ++pos;
        }
        set_cursor_visible(false);
        // A resize back must redraw everything.
        glyph_valid_.fill(false);
    }

    void set_cursor_visible(bool on) {
        if (cursor_known_ && cursor_on_ == on) return;
        cursor_known_ = true;
        cursor_on_ = on;
        curs_set(on ? 1 : 0);
        // A hidden cursor stays wherever the last change left it.
        leaveok(stdscr, on ? FALSE : TRUE);
    }

    ImageProtocol protocol_;
    CellSize probed_cell_;
    bool assume_cell_;
    std::optional<Clock::time_point> late_answers_until_;
    bool painted_ = false;
    Clock::time_point last_paint_{};
    Shown shown_;
    bool cursor_known_ = false, cursor_on_ = false;
    std::array<uint64_t, kRows * kCols> glyph_key_{};
    std::array<wchar_t, kRows * kCols> glyph_{};
    std::array<bool, kRows * kCols> glyph_valid_{};
    // The image: what the terminal shows, the frame just drawn, the link's limit.
    bool image_on_screen_ = false;
    bool image_pending_ = false;
    std::vector<uint8_t> shown_pixels_, frame_;
    Clock::time_point next_image_at_{};
    bool rang_ = false;
    Clock::time_point last_beep_{};
    int quick_errors_ = 0;
};

}  // namespace

bool parse_graphics_choice(std::string_view text, GraphicsChoice& out) {
    static constexpr std::pair<std::string_view, GraphicsChoice> kNames[] = {
        {"auto", GraphicsChoice::Auto},
        {"braille", GraphicsChoice::Braille},
        {"sixel", GraphicsChoice::Sixel},
        {"kitty", GraphicsChoice::Kitty},
    };
    for (const auto& [name, choice] : kNames) {
        if (text == name) {
            out = choice;
            return true;
        }
    }
    return false;
}

// What opening the terminal found out.
struct OpenedTerminal {
    ImageProtocol protocol = ImageProtocol::None;
    CellSize cell;
    bool late_answers = false;  // the answers did not all come in time
};

// Asks the terminal which images it shows and starts curses on it, with
// the exit hooks and the signal handlers in place. `needs` names the
// program part in the message when there is no terminal.
OpenedTerminal open_curses(const TerminalOptions& options, const char* needs) {
    if (g_active) throw std::logic_error("the terminal is already open");
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO))
        throw FatalError(needs);
    const char* term = std::getenv("TERM");
    if (const std::string problem = terminal_type_problem(term); !problem.empty()) throw FatalError(problem);
    // Only the character type: numbers keep the C locale's decimal point.
    std::setlocale(LC_CTYPE, "");
    g_utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;

    // Before curses starts, so that it leaves these signals to us.
    catch_exit_signals();
    if (!g_hooks_installed) {
        g_hooks_installed = true;
        std::atexit(end_curses_at_exit);
        g_previous_terminate = std::set_terminate(end_curses_on_terminate);
    }

    // Which image protocol the map view uses: asked before curses reads the
    // keyboard, so that the answers are neither shown nor taken for keys.
    const bool multiplexer = inside_multiplexer(std::getenv("TMUX"), std::getenv("STY"), term);
    const bool ask = options.graphics != GraphicsChoice::Braille &&
                     !(options.graphics == GraphicsChoice::Auto && multiplexer);
    std::fflush(stdout);
    ProbeResult probe;
    if (ask) probe = probe_terminal(STDIN_FILENO, STDOUT_FILENO, kProbeMs, exit_signal_flag());
    const ImageProtocol protocol = choose_protocol(options.graphics, multiplexer, probe);
    CellSize cell{probe.replies.cell_width, probe.replies.cell_height};
    winsize ws{};
    if ((cell.width <= 0 || cell.height <= 0) && probe.replies.text_width > 0 && probe.replies.text_height > 0 &&
        ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0)
        cell = {probe.replies.text_width / ws.ws_col, probe.replies.text_height / ws.ws_row};

    g_screen = newterm(nullptr, stdout, stdin);
    if (g_screen == nullptr)
        throw FatalError(std::string("Cannot use the terminal type \"") + (term ? term : "") +
                         "\"");
    set_term(g_screen);
    const char* rmcup = tigetstr("rmcup");
    g_alt_screen = rmcup != nullptr && rmcup != reinterpret_cast<const char*>(-1) && *rmcup;
    g_active = true;
    g_opened = true;
    g_final_shown = false;

    set_escdelay(kEscDelayMs);
    cbreak();  // Ctrl-C still raises SIGINT
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);
    scrollok(stdscr, FALSE);
    leaveok(stdscr, FALSE);
    typeahead(-1);  // a repaint need not look for keys first
    define_extra_keys();
    g_colours = false;
    if (has_colors() && start_color() == OK && COLOR_PAIRS > 7) {
        const bool default_background = use_default_colors() == OK;
        for (short c = 1; c <= 7; ++c) init_pair(c, c, default_background ? short(-1) : short(COLOR_BLACK));
        g_colours = true;
    }
    // Keys typed while the terminal was asked are read first.
    for (auto it = probe.typed.rbegin(); it != probe.typed.rend(); ++it) ungetch(static_cast<unsigned char>(*it));
    return {protocol, cell, ask && !probe.complete};
}

std::unique_ptr<Frontend> make_terminal_frontend(const TerminalOptions& options) {
    const OpenedTerminal t = open_curses(options, "ZORP90 needs a terminal (use --keys FILE to run without one)");
    return std::make_unique<TerminalFrontend>(t.protocol, t.cell, options.graphics != GraphicsChoice::Auto,
                                              t.late_answers);
}

std::optional<InlinePictures> open_inline_pictures(GraphicsChoice choice, std::string& why_not) {
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        why_not = "standard input and output are not a terminal";
        return std::nullopt;
    }
    const char* term = std::getenv("TERM");
    if (const std::string problem = terminal_type_problem(term); !problem.empty()) {
        why_not = problem;
        return std::nullopt;
    }
    std::setlocale(LC_CTYPE, "");
    InlinePictures t;
    t.utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    winsize ws{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
        t.cols = ws.ws_col;
        t.rows = ws.ws_row;
    }
    catch_exit_signals();
    const bool multiplexer = inside_multiplexer(std::getenv("TMUX"), std::getenv("STY"), term);
    const bool ask = choice != GraphicsChoice::Braille && !(choice == GraphicsChoice::Auto && multiplexer);
    std::fflush(stdout);
    ProbeResult probe;
    if (ask) probe = probe_terminal(STDIN_FILENO, STDOUT_FILENO, kProbeMs, exit_signal_flag());
    check_signal();
    const ImageProtocol protocol = choose_protocol(choice, multiplexer, probe);
    CellSize cell{probe.replies.cell_width, probe.replies.cell_height};
    if (ws.ws_xpixel > 0 && ws.ws_ypixel > 0 && ws.ws_col > 0 && ws.ws_row > 0)
        cell = {ws.ws_xpixel / ws.ws_col, ws.ws_ypixel / ws.ws_row};
    else if ((cell.width <= 0 || cell.height <= 0) && probe.replies.text_width > 0 && ws.ws_col > 0 && ws.ws_row > 0)
        cell = {probe.replies.text_width / ws.ws_col, probe.replies.text_height / ws.ws_row};
    if (cell.width <= 0 || cell.height <= 0 || cell.width > kMaxCellWidth || cell.height > kMaxCellHeight)
        cell = kDefaultCell;
    t.cell_width = cell.width;
    t.cell_height = cell.height;
    t.kind = protocol == ImageProtocol::Sixel   ? InlineKind::Sixel
             : protocol == ImageProtocol::Kitty ? InlineKind::Kitty
                                                : InlineKind::Braille;
    return t;
}

void inline_picture_size(const InlinePictures& t, int& width, int& height) {
    const int rows = std::clamp(t.rows - 3, 8, 24);
    if (t.kind == InlineKind::Braille) {
        height = rows * 4;
        width = std::min(height * 7 / 5, t.cols * 2);
    } else {
        height = rows * t.cell_height;
        width = std::min(height * 7 / 5, t.cols * t.cell_width);
    }
}

void print_inline_picture(const InlinePictures& t, const uint8_t* rgb, int width, int height) {
    std::fflush(stdout);
    if (t.kind != InlineKind::Braille) {
        const int rows = (height + t.cell_height - 1) / t.cell_height;
        // Room for the picture first (the lines it covers scroll up now), then
        // the picture over them from their first line.
        // Terminals leave the cursor in different places after a sixel
        // image: it is put back where the image began, then moved below it.
        std::string out(size_t(rows), '\n');
        out += "\033[" + std::to_string(rows) + "A\r\0337";
        if (t.kind == InlineKind::Kitty) {
            // An image id of its own for each picture: sending an id again
            // would replace the pictures already shown with it.
            static uint32_t next_id = kKittyImageId + 1;
            out += kitty_show_png(encode_png_rgb(rgb, width, height), next_id++);
        } else {
            out += encode_sixel_rgb(rgb, width, height);
        }
        out += "\0338\r\033[" + std::to_string(rows) + "B";
        write_terminal(out);
        return;
    }
    const std::vector<BrailleCell> cells = braille_of_rgb(rgb, width, height, false);
    const int cols = (width + 1) / 2, rows = (height + 3) / 4;
    std::string out;
    for (int r = 0; r < rows; ++r) {
        int colour = 0;
        for (int c = 0; c < cols; ++c) {
            const BrailleCell& cell = cells[size_t(r) * size_t(cols) + size_t(c)];
            const int want = cell.dots && t.colours ? cell.colour : 0;
            if (want != colour) {
                out += want ? "\033[9" + std::to_string(want) + "m" : "\033[39m";
                colour = want;
            }
            if (!t.utf8) {
                const int n = std::popcount(cell.dots);
                out += n == 0 ? ' ' : n <= 2 ? '.' : n <= 5 ? ':' : '#';
                continue;
            }
            const unsigned u = 0x2800u + cell.dots;  // three bytes of UTF-8
            out += char(0xE0 | (u >> 12));
            out += char(0x80 | ((u >> 6) & 0x3F));
            out += char(0x80 | (u & 0x3F));
        }
        if (colour) out += "\033[39m";
        out += '\n';
    }
    write_terminal(out);
}

void run_live_picture(const TerminalOptions& options, LivePicture& picture) {
    const OpenedTerminal opened = open_curses(options, "zorp90 map needs a terminal");
    const ImageProtocol protocol = opened.protocol;
    g_final_shown = true;  // no emulated screen to leave behind
    leaveok(stdscr, TRUE);
    curs_set(0);
    struct Ender {
        ~Ender() { end_curses(); }
    } ender;
    std::vector<uint8_t> rgb;
    std::vector<LiveText> texts;
    bool redraw = true;
    int64_t shown_second = -1;
    int lines = 0, cols = 0;
    for (;;) {
        check_signal();
        const int64_t second = std::chrono::duration_cast<std::chrono::seconds>(
                                   std::chrono::system_clock::now().time_since_epoch())
                                   .count();
        if (second != shown_second) redraw = true;
        int l = 0, c = 0;
        getmaxyx(stdscr, l, c);
        if (l != lines || c != cols) {
            redraw = true;
            if (g_kitty_image) {
                write_terminal(kitty_delete(kKittyImageId));
                g_kitty_image = false;
            }
            clearok(curscr, TRUE);
        }
        lines = l;
        cols = c;
        if (redraw && lines >= 2 && cols >= 10) {
            redraw = false;
            shown_second = second;
            CellSize cell = opened.cell;
            winsize ws{};
            if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_xpixel > 0 && ws.ws_ypixel > 0 && ws.ws_col > 0 &&
                ws.ws_row > 0)
                cell = {ws.ws_xpixel / ws.ws_col, ws.ws_ypixel / ws.ws_row};
            if (cell.width <= 0 || cell.height <= 0 || cell.width > kMaxCellWidth || cell.height > kMaxCellHeight)
                cell = kDefaultCell;
            const bool braille = protocol == ImageProtocol::None;
            const int width = braille ? cols * 2 : cols * cell.width;
            const int height = braille ? (lines - 1) * 4 : (lines - 1) * cell.height;
            int used_w = 0, used_h = 0;
            texts.clear();
            picture.draw(width, height, braille, braille ? 2.0 : cell.width, braille ? 4.0 : cell.height, rgb, used_w,
                         used_h, texts);
            werase(stdscr);
            if (braille) {
                const std::vector<BrailleCell> cells = braille_of_rgb(rgb.data(), used_w, used_h, true);
                const int bc = (used_w + 1) / 2, br = (used_h + 3) / 4;
                for (int r = 0; r < br && r < lines - 1; ++r) {
                    const int n = std::min(bc, cols);
                    for (int k = 0; k < n;) {
                        // A run of cells of one colour at once.
                        std::wstring run;
                        const auto pair_of = [&](int i) {
                            const BrailleCell& b = cells[size_t(r) * size_t(bc) + size_t(i)];
                            return g_colours && b.dots ? short(b.colour) : short(0);
                        };
                        const short pair = pair_of(k);
                        int j = k;
                        for (; j < n && pair_of(j) == pair; ++j)
                            run += dots_glyph(cells[size_t(r) * size_t(bc) + size_t(j)].dots);
                        wattr_set(stdscr, A_NORMAL, pair, nullptr);
                        mvwaddnwstr(stdscr, r, k, run.c_str(), int(run.size()));
                        k = j;
                    }
                    wattr_set(stdscr, A_NORMAL, 0, nullptr);
                }
                for (const LiveText& t : texts) {
                    if (t.row < 0 || t.row >= lines - 1 || t.col < 0 || t.col >= cols) continue;
                    std::wstring w(t.text.begin(), t.text.end());
                    wattr_set(stdscr, A_NORMAL, g_colours ? short(t.colour) : short(0), nullptr);
                    mvwaddnwstr(stdscr, t.row, t.col, w.c_str(), std::min(int(w.size()), cols - t.col));
                    wattr_set(stdscr, A_NORMAL, 0, nullptr);
                }
            }
            std::string status = picture.status();
            for (char& ch : status)
                if ((unsigned char)ch < 32 || (unsigned char)ch > 126) ch = '?';
            mvwaddnstr(stdscr, lines - 1, 0, status.c_str(), std::min(int(status.size()), cols - 1));
            wnoutrefresh(stdscr);
            doupdate();
            if (!braille) {
                std::string out = "\0337" + cursor_to(0, 0);
                if (protocol == ImageProtocol::Kitty) {
                    const std::string png = encode_png_rgb(rgb.data(), used_w, used_h);
                    out += kitty_show_png(png, kKittyImageId);
                    g_kitty_image = true;
                } else {
                    out += encode_sixel_rgb(rgb.data(), used_w, used_h);
                }
                out += "\0338";
                std::fflush(stdout);
                write_terminal(out);
            }
        }
        wtimeout(stdscr, kWakeMs);
        wint_t wc = 0;
        const int rc = wget_wch(stdscr, &wc);
        check_signal();
        if (rc == ERR) continue;
        int key = 0;
        if (rc == KEY_CODE_YES) {
            switch (int(wc)) {
                case KEY_UP: key = LivePicture::Up; break;
                case KEY_DOWN: key = LivePicture::Down; break;
                case KEY_LEFT: key = LivePicture::Left; break;
                case KEY_RIGHT: key = LivePicture::Right; break;
                case KEY_BACKSPACE: key = 8; break;
                case KEY_ENTER: key = 13; break;
                case KEY_RESIZE: redraw = true; continue;
                default: continue;
            }
        } else if (wc == 27) {
            // An Escape with more bytes at once behind it is a sequence no key
            // of ours sends (a late answer to the questions, a key curses does
            // not know): dropped whole. Escape alone ends the view.
            wtimeout(stdscr, 0);
            wint_t next = 0;
            int more = wget_wch(stdscr, &next);
            if (more != ERR) {
                // A string (ESC _ ... ESC \\, ESC P ..., ESC ] ...) to its end,
                // any other to its final byte.
                const bool string = more == OK && (next == '_' || next == 'P' || next == ']');
                for (int n = 0; more != ERR && n < 4096; ++n) {
                    if (more == OK && (string ? next == '\\' || next == 7 : n > 0 && next >= 0x40 && next <= 0x7E))
                        break;
                    more = wget_wch(stdscr, &next);
                }
                continue;
            }
            key = 27;
        } else if (wc == 127 || wc == 8) {
            key = 8;
        } else if (wc == '\n' || wc == '\r') {
            key = 13;
        } else if (wc >= 1 && wc <= 126) {
            key = int(wc);
        } else {
            continue;
        }
        if (!picture.key(key)) return;
        redraw = true;
        shown_second = -1;
    }
}

void terminal_restore(Pc& pc, bool show_final) {
    end_curses();
    if (!show_final || !g_opened || g_final_shown) return;
    g_final_shown = true;
    // A terminal with an alternate screen took the emulated screen away on
    // leaving; print it into the normal screen so that it stays visible.
    // Without one (the Linux console) it is still there.
    if (!g_alt_screen) return;
    int last = 0;
    std::string rows[kRows];
    for (int r = 1; r <= kRows; ++r) {
        std::string s = screen_row(pc, r);
        for (char& c : s)
            if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) c = c ? '?' : ' ';
        size_t end = s.find_last_not_of(' ');
        s.erase(end == std::string::npos ? 0 : end + 1);
        if (!s.empty()) last = r;
        rows[r - 1] = std::move(s);
    }
    for (int r = 1; r <= last; ++r) {
        std::fputs(rows[r - 1].c_str(), stdout);
        std::fputc('\n', stdout);
    }
    std::fflush(stdout);
}

}  // namespace zorp

// Whether the terminal type can carry a full-screen program. At the end of
// the file because <term.h> defines the capability names (lines, columns,
// ...) as macros.
#include <term.h>

namespace zorp {

std::string terminal_type_problem(const char* term) {
    const std::string name = term ? term : "";
    const std::string advice = "; ZORP90 needs a terminal that can place the cursor (set TERM to its type, "
                               "for example TERM=xterm-256color, or use --keys FILE to run without one)";
    if (name.empty()) return "TERM is not set" + advice;
    int error = 0;
    TERMINAL* saved = cur_term;
    if (setupterm(name.c_str(), STDOUT_FILENO, &error) != OK) {
        set_curterm(saved);
        return "the terminal type \"" + name + "\" is unknown" + advice;
    }
    const char* cup = tigetstr("cup");
    const bool addressable = cup != nullptr && cup != reinterpret_cast<const char*>(-1) && *cup;
    TERMINAL* probed = set_curterm(saved);
    del_curterm(probed);
    if (!addressable) return "the terminal type \"" + name + "\" cannot place the cursor" + advice;
    return {};
}

}  // namespace zorp
