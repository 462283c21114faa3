// The interactive front-end on ncursesw.
//
// The emulated PC (pc.h) holds the screen; this file only shows it. Every
// repaint writes the 80 x 25 cells into stdscr and lets curses send the cells
// that differ from what the terminal already shows. Repaints are throttled to
// about 30 a second, a keyboard poll may wait up to 5 ms and the bell rings at
// most once a second, so that the tracking loop (which never waits) neither
// floods the terminal nor burns a core.
#include "frontends/terminal.h"

#include <langinfo.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>

#include "formats/errors.h"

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

// Program-wide terminal state: the signal handlers, the exit hooks and
// terminal_restore need it without a frontend object at hand.
volatile std::sig_atomic_t g_signal = 0;
SCREEN* g_screen = nullptr;
bool g_active = false;       // curses owns the terminal now
bool g_opened = false;       // curses owned it at some time
bool g_final_shown = false;  // the final screen was printed
bool g_hooks_installed = false;
bool g_utf8 = false;
bool g_alt_screen = false;  // leaving curses restores the screen from before
std::terminate_handler g_previous_terminate = nullptr;

extern "C" void note_signal(int signo) {
    if (g_signal == 0) g_signal = signo;
}

void end_curses() {
    if (!g_active) return;
    g_active = false;
    endwin();
    std::fflush(stdout);
}

extern "C" void end_curses_at_exit() { end_curses(); }

[[noreturn]] void end_curses_on_terminate() {
    end_curses();
    if (g_previous_terminate) g_previous_terminate();
    std::abort();
}

void install_signal_handlers() {
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = note_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no SA_RESTART: a waiting read wakes up at once
    for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaction(s, &sa, nullptr);
}

void check_signal() {
    if (g_signal != 0) throw ProgramExit{128 + g_signal};
}

// The character a text cell shows. Codes outside the printable ASCII range
// have no dependable glyph in the terminal; they show as "?" (code 0, the
// never-written cell, as a blank).
wchar_t text_glyph(char ch) {
    auto u = static_cast<unsigned char>(ch);
    if (u == 0) return L' ';
    if (u < 32 || u > 126) return L'?';
    return static_cast<wchar_t>(u);
}

// Braille dot bit for the dot in column dx (0, 1) and row dy (0..3).
constexpr uint8_t kBrailleBit[4][2] = {{0x01, 0x08}, {0x02, 0x10}, {0x04, 0x20}, {0x40, 0x80}};

// The 8 bytes of screen memory that hold the pixels of cell (r, c), packed;
// a change of the cell's pixels changes this key.
uint64_t cell_key(const Pc& pc, int r, int c) {
    uint64_t key = 0;
    for (int y = 0; y < 8; ++y)
        key = key << 8 | pc.gfx.memory[pixel_offset(c * 8, r * 8 + y)];
    return key;
}

// The braille dots of cell (r, c): each dot stands for a block 4 pixels wide
// and 2 pixels high, set when any pixel of the block is foreground.
uint8_t cell_dots(const Pc& pc, int r, int c) {
    uint8_t dots = 0;
    for (int dy = 0; dy < 4; ++dy)
        for (int dx = 0; dx < 2; ++dx) {
            bool any = false;
            for (int y = r * 8 + dy * 2; y < r * 8 + dy * 2 + 2 && !any; ++y)
                for (int x = c * 8 + dx * 4; x < c * 8 + dx * 4 + 4 && !any; ++x)
                    any = get_pixel(pc, x, y);
            if (any) dots |= kBrailleBit[dy][dx];
        }
    return dots;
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

// The terminal size the last repaint was made for.
struct Shown {
    int lines = 0, cols = 0;
};

class TerminalFrontend final : public Frontend {
public:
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
        return decode_char(wc);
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
        bool layout_changed = !painted_ || s.lines != shown_.lines || s.cols != shown_.cols;
        shown_ = s;
        painted_ = true;

        if (layout_changed) werase(stdscr);
        if (s.lines < kRows || s.cols < kCols) {
            paint_too_small(s.lines, s.cols);
        } else {
            paint_screen(pc);
        }
        wnoutrefresh(stdscr);
        doupdate();
    }

    void paint_screen(const Pc& pc) {
        bool graphics = pc.mode == ScreenMode::Graphics;
        for (int r = 0; r < kRows; ++r) {
            wchar_t line[kCols + 1];
            for (int c = 0; c < kCols; ++c) {
                if (!graphics || pc.gfx.shows_char[r][c]) {
                    line[c] = text_glyph(pc.text.cells[r][c]);
                    continue;
                }
                uint64_t key = cell_key(pc, r, c);
                int i = r * kCols + c;
                if (!glyph_valid_[i] || glyph_key_[i] != key) {
                    glyph_key_[i] = key;
                    glyph_[i] = key == 0 ? dots_glyph(0) : dots_glyph(cell_dots(pc, r, c));
                    glyph_valid_[i] = true;
                }
                line[c] = glyph_[i];
            }
            line[kCols] = L'\0';
            // Writing the bottom-right cell leaves the cursor nowhere to go;
            // curses reports that as an error but keeps the character.
            mvwaddnwstr(stdscr, r, 0, line, kCols);
        }
        bool cursor = !graphics && pc.text.cursor_visible;
        set_cursor_visible(cursor);
        if (cursor) {
            int row = std::clamp(pc.text.row, 1, kRows);
            int col = std::clamp(pc.text.col, 1, kCols);
            wmove(stdscr, row - 1, col - 1);
        }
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

    bool painted_ = false;
    Clock::time_point last_paint_{};
    Shown shown_;
    bool cursor_known_ = false, cursor_on_ = false;
    std::array<uint64_t, kRows * kCols> glyph_key_{};
    std::array<wchar_t, kRows * kCols> glyph_{};
    std::array<bool, kRows * kCols> glyph_valid_{};
    bool rang_ = false;
    Clock::time_point last_beep_{};
    int quick_errors_ = 0;
};

}  // namespace

std::unique_ptr<Frontend> make_terminal_frontend() {
    if (g_active) throw std::logic_error("the terminal is already open");
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO))
        throw FatalError("ZORP90 needs a terminal (use --keys FILE to run without one)");
    // Only the character type: numbers keep the C locale's decimal point.
    std::setlocale(LC_CTYPE, "");
    g_utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;

    // Before curses starts, so that it leaves these signals to us.
    install_signal_handlers();
    if (!g_hooks_installed) {
        g_hooks_installed = true;
        std::atexit(end_curses_at_exit);
        g_previous_terminate = std::set_terminate(end_curses_on_terminate);
    }

    std::fflush(stdout);
    const char* term = std::getenv("TERM");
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
    return std::make_unique<TerminalFrontend>();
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
