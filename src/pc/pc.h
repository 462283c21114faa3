// The emulated PC: the single source of truth for what the user sees.
// Text screen (80 x 25), graphics screen (640 x 200, two colours, 16 KiB
// interleaved memory), keyboard with the F9/F10 latches, clock, beep.
// A Frontend (terminal or scripted) supplies keys and shows the screen.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/calendar.h"
#include "formats/text_writer.h"

namespace zorp {

inline constexpr int kRows = 25;
inline constexpr int kCols = 80;
inline constexpr int kWidthPx = 640;
inline constexpr int kHeightPx = 200;
inline constexpr int kGraphicsMemory = 16384;

enum class ScreenMode { Text, Graphics };

// Scan codes of the extended keys the program knows.
namespace scan {
inline constexpr uint8_t F1 = 59, F2 = 60, F3 = 61, F4 = 62, F5 = 63, F6 = 64, F7 = 65, F8 = 66,
                         F9 = 67, F10 = 68;
inline constexpr uint8_t Up = 72, Left = 75, Right = 77, Down = 80;
}  // namespace scan

inline constexpr char kEsc = 27;
inline constexpr char kEnter = 13;
inline constexpr char kBackspace = 8;
inline constexpr char kTab = 9;

// A key as the keyboard returns it: none, an ordinary character, or an
// extended key (code 0 + scan code).
struct RawKey {
    enum Kind : uint8_t { None, Char, Extended } kind = None;
    uint8_t code = 0;
};

// The computer's local date and time as numbers.
using LocalTime = ClockFields;

struct Pc;

// What stands behind the emulated keyboard and screen.
class Frontend {
public:
    virtual ~Frontend() = default;
    // wait == false: a poll, RawKey::None when no key is waiting.
    // wait == true: blocks until a key comes.
    // Either may throw ProgramExit when the input has ended or a signal came.
    virtual RawKey next_key(Pc& pc, bool wait) = 0;
    virtual void beep(Pc& pc) = 0;
    // The screen may have changed; a terminal repaints (it may throttle).
    virtual void present(Pc& pc) = 0;
    // Throws ProgramExit when a signal asks the program to end; reads no key.
    virtual void poll_interrupts(Pc&) {}
};

enum class LatchState { Off, Held, Open };
struct KeyLatch {
    LatchState state = LatchState::Off;
    bool pressed = false;  // a remembered press
};

struct TextScreen {
    TextScreen() {
        for (auto& row : cells) row.fill(' ');  // a blank screen at power-on
    }
    std::array<std::array<char, kCols>, kRows> cells{};  // characters (text mode: what shows)
    int row = 1, col = 1;                                // cursor, 1-based
    bool pending_wrap = false;  // a character was written in column 80
    bool cursor_visible = true;
    int cursor_start = 12, cursor_end = 13;  // cursor shape in scan lines
};

// The terminal's basic colours (their numbers are the terminal's own).
enum class MarkColour : uint8_t { Red = 1, Green = 2, Yellow = 3, Blue = 4, Magenta = 5, Cyan = 6, White = 7 };

// A rectangle of the graphics screen whose foreground pixels a front-end may
// show in a colour. The screen itself stays two-colour: the marks are a hint
// beside it (the screen file and its image know nothing of them).
struct ColourMark {
    int id = 0;                              // chosen by whoever sets it; one mark per id
    int x = 0, y = 0, width = 0, height = 0;  // pixels
    MarkColour colour = MarkColour::Red;
};

struct GraphicsScreen {
    std::array<uint8_t, kGraphicsMemory> memory{};
    // Per cell: true when the last write into it was a character.
    std::array<std::array<bool, kCols>, kRows> shows_char{};
    // Cleared with the screen.
    std::vector<ColourMark> colour_marks;
};

struct ClockConfig {
    bool fixed = false;  // --clock given
    LocalTime set{};
    int step_seconds = 0;  // --clock-step: how far each advancing reading moves it
};

// The emulated PC. It is the text writer's screen: print lists go to it.
struct Pc final : TextSink {
    ScreenMode mode = ScreenMode::Text;
    TextScreen text;
    GraphicsScreen gfx;
    KeyLatch f9, f10;
    ClockConfig clock;
    long long beeps = 0;
    Frontend* frontend = nullptr;

    int sink_column() const override;
    void sink_put(char c) override;
    void sink_new_line() override;
    void sink_form_feed() override;
    void sink_bell() override;
    void sink_flush() override;
};

// ---- Screen -----------------------------------------------------------------
void screen_clear(Pc& pc);                 // clear in the current mode, cursor home
void set_text_mode(Pc& pc);                // 80 x 25 text mode (clears)
void set_graphics_mode(Pc& pc);            // 640 x 200 two-colour mode (clears)
void locate(Pc& pc, int row, int col);     // 1-based
void set_cursor(Pc& pc, bool visible, int start = 12, int end = 13);
void put_char(Pc& pc, char ch);            // at the cursor, with wrap and scrolling
void put_text(Pc& pc, std::string_view s);
void new_line(Pc& pc);                     // cursor to column 1 of the next line (scrolls)
void form_feed(Pc& pc);                    // clear and home
void beep(Pc& pc);
void present(Pc& pc);
// Current cursor column as the text writer sees it (81 after column 80 was written).
int cursor_column(const Pc& pc);

// Character grid content of a row (text mode: the screen; graphics mode: the
// characters written since the last clear).
std::string screen_row(const Pc& pc, int row);

// A notice written over the bottom row; restore() puts back what the row
// showed and where the cursor was (with a pending wrap and its visibility).
class BottomRowNotice {
public:
    BottomRowNotice(Pc& pc, std::string_view text);
    void restore();

private:
    Pc& pc_;
    std::string saved_;
    int row_, col_;
    bool wrap_, cursor_;
};

// ---- Graphics ---------------------------------------------------------------
// Byte index of pixel (x, y) in the screen memory: even rows in the first
// half, odd rows from byte 8192 on, 80 bytes a row.
inline int pixel_offset(int x, int y) { return 8192 * (y & 1) + 80 * (y >> 1) + (x >> 3); }
bool get_pixel(const Pc& pc, int x, int y);
void set_pixel(Pc& pc, int x, int y, bool on);
void draw_line(Pc& pc, int x1, int y1, int x2, int y2);
// Circle of horizontal radius r; the vertical radius is r x 107 / 256.
void draw_circle(Pc& pc, int cx, int cy, int r);

enum class PutAction { Or, And, InverseCopy, Copy, Xor };
// A captured block in the mode's capture form: a word with the width in
// bits, a word with the height, then the rows, each padded to whole bytes.
struct PixelBlock {
    std::array<uint16_t, 8> words{};  // room for one 9 x 5 block
    int width() const { return words[0]; }
    int height() const { return words[1]; }
};
void capture_block(const Pc& pc, int x1, int y1, int x2, int y2, PixelBlock& out);
void place_block(Pc& pc, int x, int y, const PixelBlock& b, PutAction action);
bool block_pixel(const PixelBlock& b, int x, int y);
// Copies up to n bytes into the screen memory from its first byte.
void load_screen_memory(Pc& pc, const uint8_t* data, size_t n);
// Sets the colour mark with mark.id (replacing one with the same id).
void set_colour_mark(Pc& pc, const ColourMark& mark);
void remove_colour_mark(Pc& pc, int id);

// ---- Keyboard ---------------------------------------------------------------
// One read of the keyboard through the latches: a press of F9/F10 whose latch
// is held or open is remembered and the read finds no key.
RawKey read_key(Pc& pc, bool wait);
void set_latch(Pc& pc, uint8_t scan_code, LatchState state);
// Takes a remembered press of the key (true when there was one).
bool take_latched(Pc& pc, uint8_t scan_code);

// ---- Clock ------------------------------------------------------------------
// The computer's local date and time. A set clock stands `steps` steps of
// step_seconds past its set time: the caller counts the readings that advance
// it (real-time tracking's), every other reading passes 0.
LocalTime read_clock(const Pc& pc, long long steps = 0);
LocalTime add_clock_seconds(LocalTime t, long long seconds);  // Gregorian calendar
// The hours to add to a local time of this computer's time zone to get UTC
// (minus the zone's offset from UTC at that moment).
double zone_correction_hours(const LocalTime& local);

}  // namespace zorp
