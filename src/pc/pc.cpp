/*
 * Keeps the emulated PC's screen, keyboard latches and clock as free functions that change one
 * shared Pc. Text reaches the screen through the sink methods, which forward to put_char and its
 * neighbours; put_char stores the character in the cell grid and, in graphics mode, draws it into
 * pixel memory as well. The grid and the pixels are tied by shows_char: writing a character sets a
 * cell's flag, and pixel writes, block placement and memory loads clear it. Keys are pulled from
 * the frontend, which may be null, and latched presses are held back until take_latched collects
 * them. Mode changes set the mode before clearing, since what gets cleared depends on it.
 */
#include "pc/pc.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "core/time.h"
#include "formats/errors.h"
#include "pc/font.h"

namespace zorp {

namespace {

// Leaves the pixels and the cursor alone; screen_clear deals with those.
void clear_cells(Pc& pc) {
    for (auto& row : pc.text.cells) row.fill(' ');
    for (auto& row : pc.gfx.shows_char) row.fill(false);
    pc.gfx.colour_marks.clear();
}

// Scrolls rows 1 to 24 up by one; row 25 stays.
void scroll_up(Pc& pc) {
    constexpr int last = kRows - 1;  // rows 1..24 scroll
    // With last = 24, r runs from 0 to 22, so index 24 (row 25) is neither read nor written. Going
    // from the top down, each row is read before it is overwritten.
    for (int r = 0; r + 1 < last; ++r) {
        pc.text.cells[r] = pc.text.cells[r + 1];
        pc.gfx.shows_char[r] = pc.gfx.shows_char[r + 1];
    }
    pc.text.cells[last - 1].fill(' ');
    pc.gfx.shows_char[last - 1].fill(false);
    if (pc.mode == ScreenMode::Graphics) {
        // Pixel rows 0..191 move up by 8; rows 184..191 are cleared.
        for (int y = 0; y < 8 * (last - 1); ++y) {
            // y and y + 8 have the same parity, so source and target lie in the same half of the
            // memory, 320 bytes apart, and the 80-byte copies do not overlap.
            std::copy_n(&pc.gfx.memory[pixel_offset(0, y + 8)], kCols,
                        &pc.gfx.memory[pixel_offset(0, y)]);
        }
        for (int y = 8 * (last - 1); y < 8 * last; ++y) {
            std::fill_n(&pc.gfx.memory[pixel_offset(0, y)], kCols, uint8_t{0});
        }
    }
}

// A cell is 8 x 8 pixels (640 / 80 by 200 / 25). There is no range check here, so x and y must
// already be on the screen.
void mark_pixel_cell(Pc& pc, int x, int y) { pc.gfx.shows_char[y >> 3][x >> 3] = false; }

}  // namespace

// ---- Screen -----------------------------------------------------------------

void screen_clear(Pc& pc) {
    clear_cells(pc);
    if (pc.mode == ScreenMode::Graphics) pc.gfx.memory.fill(0);
    pc.text.row = 1;
    pc.text.col = 1;
    pc.text.pending_wrap = false;
}

void set_text_mode(Pc& pc) {
    pc.mode = ScreenMode::Text;
    // The mode is already Text, so screen_clear below will not touch the pixels; they have to be
    // zeroed here.
    pc.gfx.memory.fill(0);
    screen_clear(pc);
    // Setting a mode gives the default cursor back, as the PC's BIOS does.
    set_cursor(pc, true, 12, 13);
}

void set_graphics_mode(Pc& pc) {
    // Must come before screen_clear, which zeroes the pixel memory only in graphics mode.
    pc.mode = ScreenMode::Graphics;
    screen_clear(pc);
}

void locate(Pc& pc, int row, int col) {
    pc.text.row = std::clamp(row, 1, kRows);
    pc.text.col = std::clamp(col, 1, kCols);
    // A wrap still owed would send the next character to a new line instead of the cell just
    // chosen.
    pc.text.pending_wrap = false;
}

void set_cursor(Pc& pc, bool visible, int start, int end) {
    pc.text.cursor_visible = visible;
    pc.text.cursor_start = start;
    pc.text.cursor_end = end;
}

void new_line(Pc& pc) {
    pc.text.pending_wrap = false;
    pc.text.col = 1;
    // From row 24 or row 25 alike, the upper rows scroll and the cursor ends on row 24. Flowing
    // text therefore never enters row 25; only locate puts the cursor there.
    if (pc.text.row >= kRows - 1) {
        scroll_up(pc);
        pc.text.row = kRows - 1;
    } else {
        ++pc.text.row;
    }
}

void put_char(Pc& pc, char ch) {
    // The wrap is put off until another character comes. A row of exactly 80 characters does not
    // scroll by itself, and a new_line after it moves down one row, not two.
    if (pc.text.pending_wrap) new_line(pc);
    const int r = pc.text.row - 1, c = pc.text.col - 1;
    pc.text.cells[r][c] = ch;
    if (pc.mode == ScreenMode::Graphics) {
        draw_glyph(pc, pc.text.row, pc.text.col, ch);
        pc.gfx.shows_char[r][c] = true;
    }
    if (pc.text.col == kCols) {
        pc.text.pending_wrap = true;
    } else {
        ++pc.text.col;
    }
}

void put_text(Pc& pc, std::string_view s) {
    for (char ch : s) put_char(pc, ch);
}

void form_feed(Pc& pc) { screen_clear(pc); }

void beep(Pc& pc) {
    ++pc.beeps;
    if (pc.frontend) pc.frontend->beep(pc);
}

void present(Pc& pc) {
    if (pc.frontend) pc.frontend->present(pc);
}

int cursor_column(const Pc& pc) { return pc.text.pending_wrap ? kCols + 1 : pc.text.col; }

int Pc::sink_column() const { return cursor_column(*this); }
void Pc::sink_put(char c) { put_char(*this, c); }
void Pc::sink_new_line() { new_line(*this); }
void Pc::sink_form_feed() { form_feed(*this); }
void Pc::sink_bell() { beep(*this); }
void Pc::sink_flush() { present(*this); }

std::string screen_row(const Pc& pc, int row) {
    // row is 1-based and unchecked: it must be 1 to kRows.
    const auto& cells = pc.text.cells[row - 1];
    return std::string(cells.begin(), cells.end());
}

// The row and cursor are saved in the initialiser list, before the body overwrites them. Keep text
// to 79 characters: restore rewrites only that many, and an 81st would wrap and scroll the screen.
BottomRowNotice::BottomRowNotice(Pc& pc, std::string_view text)
    : pc_(pc), saved_(screen_row(pc, kRows)), row_(pc.text.row), col_(pc.text.col),
      wrap_(pc.text.pending_wrap), cursor_(pc.text.cursor_visible) {
    locate(pc_, kRows, 1);
    put_text(pc_, text);
}

void BottomRowNotice::restore() {
    locate(pc_, kRows, 1);
    // Stops short of column 80, so the rewrite sets no pending wrap.
    put_text(pc_, saved_.substr(0, kCols - 1));
    locate(pc_, row_, col_);
    // Has to follow locate, which clears the flag.
    pc_.text.pending_wrap = wrap_;
    pc_.text.cursor_visible = cursor_;
}

// ---- Graphics ---------------------------------------------------------------

bool get_pixel(const Pc& pc, int x, int y) {
    if (x < 0 || x >= kWidthPx || y < 0 || y >= kHeightPx) return false;
    // The leftmost pixel is the top bit: x = 10 is in byte 1 of its row, at bit 5.
    return (pc.gfx.memory[pixel_offset(x, y)] >> (7 - (x & 7))) & 1;
}

void set_pixel(Pc& pc, int x, int y, bool on) {
    if (x < 0 || x >= kWidthPx || y < 0 || y >= kHeightPx) return;
    uint8_t& byte = pc.gfx.memory[pixel_offset(x, y)];
    const uint8_t bit = uint8_t(0x80u >> (x & 7));
    byte = on ? uint8_t(byte | bit) : uint8_t(byte & ~bit);
    // Clearing a pixel counts too: any on-screen write ends the cell's standing as a character.
    mark_pixel_cell(pc, x, y);
}

void draw_line(Pc& pc, int x1, int y1, int x2, int y2) {
    // Bresenham's algorithm; both end points are drawn.
    const int dx = std::abs(x2 - x1), dy = -std::abs(y2 - y1);
    const int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
    // dy is kept negative, so err weighs both axes at once. From (0,0) to (3,1), dx = 3, dy = -1
    // and err starts at 2; the points drawn are (0,0), (1,0), (2,1), (3,1). Points off the screen
    // are walked through but dropped by set_pixel.
    int err = dx + dy;
    for (;;) {
        set_pixel(pc, x1, y1, true);
        if (x1 == x2 && y1 == y2) break;
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x1 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y1 += sy;
        }
    }
}

// x and y must lie inside the block. In a 9-pixel-wide block a row takes 2 bytes, so pixel (8, 1)
// has index 3: the high byte of words[3], top bit.
bool block_pixel(const PixelBlock& b, int x, int y) {
    const int row_bytes = (b.width() + 7) / 8;
    const int index = y * row_bytes + x / 8;  // byte index after the two header words
    const int word = 2 + index / 2;
    const uint16_t w = b.words[static_cast<size_t>(word)];
    // Bytes are stored in memory order: the low byte of a word comes first.
    const uint8_t byte = (index % 2 == 0) ? uint8_t(w & 0xFF) : uint8_t(w >> 8);
    return (byte >> (7 - (x & 7))) & 1;
}

namespace {
void set_block_pixel(PixelBlock& b, int x, int y, bool on) {
    const int row_bytes = (b.width() + 7) / 8;
    const int index = y * row_bytes + x / 8;
    const size_t word = size_t(2 + index / 2);
    // Same layout as block_pixel, with the byte choice folded into the shift: pixel (8, 1) of a
    // 9-wide block gives 8 + 7 = 15.
    const int shift = (index % 2 == 0 ? 0 : 8) + (7 - (x & 7));
    if (on) {
        b.words[word] = uint16_t(b.words[word] | (1u << shift));
    } else {
        b.words[word] = uint16_t(b.words[word] & ~(1u << shift));
    }
}
}  // namespace

void capture_block(const Pc& pc, int x1, int y1, int x2, int y2, PixelBlock& out) {
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    out.words.fill(0);
    int w = x2 - x1 + 1, h = y2 - y1 + 1;
    const int capacity_bytes = 2 * (int(out.words.size()) - 2);
    // The 8 words leave 12 bytes for rows. A 16 x 10 area needs 20, so its height is cut to 6; one
    // wider than 96 pixels gets height 0, which place_block ignores.
    if (((w + 7) / 8) * h > capacity_bytes) h = capacity_bytes / ((w + 7) / 8);  // never overrun
    out.words[0] = uint16_t(w);
    out.words[1] = uint16_t(h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (get_pixel(pc, x1 + x, y1 + y)) set_block_pixel(out, x, y, true);
}

namespace {

uint8_t block_byte(const PixelBlock& b, int index) {
    const uint16_t w = b.words[size_t(2 + index / 2)];
    return (index % 2 == 0) ? uint8_t(w & 0xFF) : uint8_t(w >> 8);
}

// Screen bits outside mask come through unchanged, provided bits has none set there. With s =
// 11001100, bits = 10100000 and mask = 11110000, And gives 10001100, Copy 10101100 and InverseCopy
// 01011100.
uint8_t combine(uint8_t s, uint8_t bits, uint8_t mask, PutAction action) {
    switch (action) {
        case PutAction::Or: return uint8_t(s | bits);
        case PutAction::And: return uint8_t(s & (bits | ~mask));
        case PutAction::InverseCopy: return uint8_t((s & ~mask) | (~bits & mask));
        case PutAction::Copy: return uint8_t((s & ~mask) | bits);
        case PutAction::Xor: return uint8_t(s ^ bits);
    }
    return s;
}

// Handles one pixel at a time with a one-bit mask; get_pixel and set_pixel do the clipping.
void place_block_by_pixel(Pc& pc, int x0, int y0, const PixelBlock& b, PutAction action) {
    for (int y = 0; y < b.height(); ++y) {
        for (int x = 0; x < b.width(); ++x) {
            const bool bp = block_pixel(b, x, y);
            const bool sp = get_pixel(pc, x0 + x, y0 + y);
            const uint8_t v = combine(sp ? 1 : 0, bp ? 1 : 0, 1, action);
            set_pixel(pc, x0 + x, y0 + y, v & 1);
        }
    }
}

}  // namespace

// Works a byte of screen memory at a time: the block's row is shifted to the
// screen's byte grid and combined under a mask of the block's own pixels.
// Every cell the block covers no longer shows a character.
void place_block(Pc& pc, int x0, int y0, const PixelBlock& b, PutAction action) {
    const int w = b.width(), h = b.height();
    if (w <= 0 || h <= 0) return;
    // A row is held in 64 bits and shifted right by up to 7, so 56 pixels still fit without losing
    // any.
    if (w > 56) {  // wider than the fast path holds
        place_block_by_pixel(pc, x0, y0, b, action);
        return;
    }
    const int row_bytes = (w + 7) / 8;
    // Rounds down for negative x0 too, where plain division would round towards zero: x0 = -1
    // gives byte -1 and shift 7, x0 = -8 gives byte -1 and shift 0.
    const int first_byte = x0 >= 0 ? x0 / 8 : -((7 - x0) / 8);
    const int shift = x0 - 8 * first_byte;  // 0..7
    // Counts the screen bytes touched, which can exceed row_bytes: x0 = 5 with w = 8 has shift 5
    // and spans 2 bytes.
    const int nbytes = (shift + w + 7) / 8;
    const uint64_t row_mask = ~(~uint64_t{0} >> w);  // the top w bits
    for (int y = 0; y < h; ++y) {
        const int sy = y0 + y;
        if (sy < 0 || sy >= kHeightPx) continue;
        uint64_t bits = 0;
        // The first byte goes to the top, so bit 63 is the row's leftmost pixel.
        for (int i = 0; i < row_bytes; ++i) bits |= uint64_t(block_byte(b, y * row_bytes + i)) << (56 - 8 * i);
        // Drops the padding bits at the row's end, because combine relies on no bits outside the
        // mask.
        bits &= row_mask;
        const uint64_t sb = bits >> shift, sm = row_mask >> shift;
        uint8_t* row = &pc.gfx.memory[size_t(pixel_offset(0, sy))];
        for (int k = 0; k < nbytes; ++k) {
            const int bx = first_byte + k;
            // Clips at the left and right edges; an index outside 0 to 79 would land in another
            // row's bytes.
            if (bx < 0 || bx >= kCols) continue;
            const uint8_t bb = uint8_t(sb >> (56 - 8 * k)), mm = uint8_t(sm >> (56 - 8 * k));
            row[bx] = combine(row[bx], bb, mm, action);
            pc.gfx.shows_char[size_t(sy >> 3)][size_t(bx)] = false;
        }
    }
}

void load_screen_memory(Pc& pc, const uint8_t* data, size_t n) {
    n = std::min(n, pc.gfx.memory.size());
    std::copy_n(data, n, pc.gfx.memory.begin());
    for (size_t i = 0; i < n; ++i) {
        // Every cell whose pixels came from the file no longer shows a character.
        const size_t in_half = i % 8192;
        // Each half has 8192 bytes but its 100 rows use only 8000. The remaining 192 are copied
        // but belong to no cell.
        if (in_half >= 8000) continue;
        // Undoes pixel_offset: byte 8272 is 80 into the second half, so y = 2 * 1 + 1 = 3 and x =
        // 0.
        const int y = int(2 * (in_half / 80) + (i >= 8192 ? 1 : 0));
        const int x = int(8 * (in_half % 80));
        mark_pixel_cell(pc, x, y);
    }
}

void set_colour_mark(Pc& pc, const ColourMark& mark) {
    for (ColourMark& m : pc.gfx.colour_marks) {
        if (m.id == mark.id) {
            m = mark;
            return;
        }
    }
    pc.gfx.colour_marks.push_back(mark);
}

void remove_colour_mark(Pc& pc, int id) {
    std::erase_if(pc.gfx.colour_marks, [id](const ColourMark& m) { return m.id == id; });
}

// ---- Keyboard ---------------------------------------------------------------

namespace {
KeyLatch* latch_for(Pc& pc, uint8_t scan_code) {
    if (scan_code == scan::F9) return &pc.f9;
    if (scan_code == scan::F10) return &pc.f10;
    return nullptr;
}
}  // namespace

RawKey read_key(Pc& pc, bool wait) {
    // Without a frontend even a waiting read returns at once with no key.
    if (!pc.frontend) return {};
    for (;;) {
        const RawKey k = pc.frontend->next_key(pc, wait);
        if (k.kind == RawKey::Extended) {
            KeyLatch* latch = latch_for(pc, k.code);
            if (latch && latch->state != LatchState::Off) {
                latch->pressed = true;  // several presses before service count as one
                if (!wait) return {};
                // A waiting read swallows the latched press and goes on to the next key; a poll
                // returns empty-handed instead.
                continue;
            }
        }
        if (k.kind != RawKey::None || !wait) return k;
    }
}

void set_latch(Pc& pc, uint8_t scan_code, LatchState state) {
    if (KeyLatch* latch = latch_for(pc, scan_code)) {
        latch->state = state;
        // Switching off forgets a press not yet taken; changing between Held and Open keeps it.
        if (state == LatchState::Off) latch->pressed = false;
    }
}

bool take_latched(Pc& pc, uint8_t scan_code) {
    KeyLatch* latch = latch_for(pc, scan_code);
    if (!latch || !latch->pressed) return false;
    latch->pressed = false;
    return true;
}

// ---- Clock ------------------------------------------------------------------

LocalTime add_clock_seconds(LocalTime t, long long seconds) {
    // Whole days and the second of the day, in constant time.
    long long total = ((long long)t.hour * 60 + t.minute) * 60 + t.second + seconds;
    long long days = total / 86400;
    total %= 86400;
    // The remainder takes the sign of total, so going back past midnight borrows a day: 00:00:10
    // minus 20 seconds gives -10, which becomes 86390 of the day before, 23:59:50.
    if (total < 0) {
        total += 86400;
        --days;
    }
    civil_from_days(days_from_civil(t.year, t.month, t.day) + days, t.year, t.month, t.day);
    t.hour = int(total / 3600);
    t.minute = int(total / 60 % 60);
    t.second = int(total % 60);
    return t;
}

double zone_correction_hours(const LocalTime& local) {
    std::tm tm{};
    tm.tm_year = local.year - 1900;
    tm.tm_mon = local.month - 1;
    tm.tm_mday = local.day;
    tm.tm_hour = local.hour;
    tm.tm_min = local.minute;
    tm.tm_sec = local.second;
    tm.tm_isdst = -1;  // the zone's own rule for that date
    const std::time_t t = std::mktime(&tm);
    // A time that mktime cannot convert gets no correction.
    if (t == std::time_t(-1)) return 0;
    std::tm back{};
    localtime_r(&t, &back);
    // tm_gmtoff is in seconds east of UTC, so a zone one hour ahead (3600) yields -1.
    return -double(back.tm_gmtoff) / 3600;
}

LocalTime read_clock(const Pc& pc, long long steps) {
    LocalTime t;
    if (pc.clock.fixed) {
        t = add_clock_seconds(pc.clock.set, steps * (long long)pc.clock.step_seconds);
        // The limit applies to the set clock only, after its steps are added.
        if (t.year > 9999) throw FatalError("The clock has passed 12-31-9999");
    } else {
        const auto now = std::chrono::floor<std::chrono::microseconds>(std::chrono::system_clock::now());
        // Rounding down, not to nearest, keeps the leftover microseconds between 0 and 999999 and
        // in step with the second shown.
        const auto second = std::chrono::floor<std::chrono::seconds>(now);
        const std::time_t whole = std::chrono::system_clock::to_time_t(second);
        std::tm tm{};
        localtime_r(&whole, &tm);
        t = {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
             int((now - second).count())};
    }
    return t;
}

}  // namespace zorp
