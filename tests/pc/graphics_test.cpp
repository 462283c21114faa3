/*
 * Exercises the emulated graphics screen through lines, block capture and placement, circles, map
 * loading and glyph output. Tests that draw start with a fresh Pc and call set_graphics_mode
 * first, so no state passes from one to another. Results are compared in two ways: through
 * get_pixel, which works in screen coordinates, and directly on pc.gfx.memory, which also fixes
 * the byte layout. The later tests cover pc.gfx.shows_char too, the record of which text cells
 * still show a character, since writing pixels has to keep it in step.
 */
#include "pc/graphics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "pc/font.h"
#include "pc/pc.h"

namespace zorp {
namespace {

// Checks raw bytes, not pixels, so it also covers memory that no pixel maps to, such as offsets
// 8000 to 8191 between the two halves of rows.
bool screen_blank(const Pc& pc) {
    for (uint8_t b : pc.gfx.memory)
        if (b != 0) return false;
    return true;
}

// Scans the whole screen, so comparing the result with an exact set also catches stray pixels far
// from the drawing.
std::set<std::pair<int, int>> lit_pixels(const Pc& pc) {
    std::set<std::pair<int, int>> out;
    for (int y = 0; y < kHeightPx; ++y)
        for (int x = 0; x < kWidthPx; ++x)
            if (get_pixel(pc, x, y)) out.insert({x, y});
    return out;
}

// Draws a 9 x 5 block as text, one row a line, '#' for a set pixel.
std::string block_picture(const PixelBlock& b) {
    std::string s;
    for (int y = 0; y < b.height(); ++y) {
        for (int x = 0; x < b.width(); ++x) s += block_pixel(b, x, y) ? '#' : '.';
        s += '\n';
    }
    return s;
}

// ---- Start-up icons ----------------------------------------------------------

TEST(Icons, BuiltAsAtStartUpTheyAreTwoPlusSignsAndLeaveTheScreenClean) {
    Pc pc;
    set_graphics_mode(pc);
    PixelBlock sat_icon, trail_icon;

    draw_line(pc, 4, 0, 4, 4);
    draw_line(pc, 0, 2, 8, 2);
    capture_block(pc, 0, 0, 8, 4, sat_icon);
    // Exclusive-or of a block with the pixels it was captured from cancels every set pixel, which
    // is how the screen ends up blank without a clear.
    place_block(pc, 0, 0, sat_icon, PutAction::Xor);
    EXPECT_TRUE(screen_blank(pc));
    screen_clear(pc);
    draw_line(pc, 4, 1, 4, 3);
    draw_line(pc, 3, 2, 5, 2);
    capture_block(pc, 0, 0, 8, 4, trail_icon);
    place_block(pc, 0, 0, trail_icon, PutAction::Xor);
    EXPECT_TRUE(screen_blank(pc));

    EXPECT_EQ(sat_icon.width(), 9);
    EXPECT_EQ(sat_icon.height(), 5);
    EXPECT_EQ(block_picture(sat_icon),
              "....#....\n"
              "....#....\n"
              "#########\n"
              "....#....\n"
              "....#....\n");
    EXPECT_EQ(trail_icon.width(), 9);
    EXPECT_EQ(trail_icon.height(), 5);
    EXPECT_EQ(block_picture(trail_icon),
              ".........\n"
              "....#....\n"
              "...###...\n"
              "....#....\n"
              ".........\n");
    // The capture form: rows of two bytes, the low byte of a word first.
    const std::array<uint16_t, 8> sat_words{9, 5, 0x0008, 0x0008, 0x80FF, 0x0008, 0x0008, 0};
    // After width and height come five rows of two bytes, one word each, and the eighth word stays
    // 0. Low byte first, 0x80FF is stored as FF 80, nine set pixels from x 0 to 8; 0x0008 sets x 4
    // alone, and 0x001C sets x 3 to 5.
    const std::array<uint16_t, 8> trail_words{9, 5, 0x0000, 0x0008, 0x001C, 0x0008, 0x0000, 0};
    EXPECT_EQ(sat_icon.words, sat_words);
    EXPECT_EQ(trail_icon.words, trail_words);
}

// ---- Pixel actions -----------------------------------------------------------

// A 4 x 1 block 0101 over screen pixels 0011 meets every (screen, block) pair.
// It is placed across a byte boundary (x 6..9); the pixels at x 5 and 10 are
// set beforehand and must stay.
TEST(PixelActions, EachActionOnEveryScreenAndBlockPixelPair) {
    struct Case {
        PutAction action;
        const char* expected;  // x 5..10
    };
    // Before placing, x 5..10 reads 1 0011 1. With block 0101 over the middle four, Or gives 0111,
    // And 0001, InverseCopy 1010, Copy 0101 and Xor 0110; the outer two stay set in each string.
    const Case cases[] = {
        {PutAction::Or, "#.####"},  {PutAction::And, "#...##"},
        {PutAction::InverseCopy, "##.#.#"}, {PutAction::Copy, "#.#.##"},
        {PutAction::Xor, "#.##.#"},
    };
    for (const Case& c : cases) {
        // A new screen for each action, because the block is captured from row 50 and the target
        // row must hold exactly 0011 again.
        Pc pc;
        set_graphics_mode(pc);
        // The block: capture 0101 from row 50.
        set_pixel(pc, 1, 50, true);
        set_pixel(pc, 3, 50, true);
        PixelBlock b;
        capture_block(pc, 0, 50, 3, 50, b);
        // Both corners belong to the block, so x 0 to 3 is four pixels wide and a single row is
        // one high.
        ASSERT_EQ(b.width(), 4);
        ASSERT_EQ(b.height(), 1);
        // The screen under it: 0011, with set neighbours.
        for (int x : {5, 8, 9, 10}) set_pixel(pc, x, 7, true);
        place_block(pc, 6, 7, b, c.action);
        std::string got;
        for (int x = 5; x <= 10; ++x) got += get_pixel(pc, x, 7) ? '#' : '.';
        EXPECT_EQ(got, c.expected) << "action " << int(c.action);
        // Nothing else changed: the rows above and below are still empty.
        for (int x = 0; x < 16; ++x) {
            EXPECT_FALSE(get_pixel(pc, x, 6));
            EXPECT_FALSE(get_pixel(pc, x, 8));
        }
    }
}

TEST(PixelActions, CaptureAndCopyMoveAnUnalignedPatternIntact) {
    Pc pc;
    set_graphics_mode(pc);
    // An irregular 9 x 5 pattern at (13, 7), crossing byte and row parity.
    const char* pattern[5] = {"#..#.##.#", ".#...#..#", "##.#.#.##", "...###...", "#.......#"};
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 9; ++x)
            if (pattern[y][x] == '#') set_pixel(pc, 13 + x, 7 + y, true);
    PixelBlock b;
    capture_block(pc, 21, 11, 13, 7, b);  // corners in either order
    // The source starts at bit 5 of its byte on an odd row, the target at bit 6 (102 = 12 * 8 + 6)
    // on an even row. The copy therefore has to shift bits and change to the other half of screen
    // memory.
    place_block(pc, 102, 52, b, PutAction::Copy);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 9; ++x)
            EXPECT_EQ(get_pixel(pc, 102 + x, 52 + y), pattern[y][x] == '#') << x << "," << y;
    // Exclusive-or with the same block takes it away again.
    place_block(pc, 102, 52, b, PutAction::Xor);
    // The range is wider than the block, which covers x 102 to 110, so pixels spilled to either
    // side would show as well.
    for (int y = 52; y < 57; ++y)
        for (int x = 100; x < 115; ++x) EXPECT_FALSE(get_pixel(pc, x, y));
}

TEST(PixelActions, AtTheScreenEdgeOnlyTheVisiblePartIsTouched) {
    Pc pc;
    set_graphics_mode(pc);
    draw_line(pc, 4, 0, 4, 4);
    draw_line(pc, 0, 2, 8, 2);
    PixelBlock plus;
    capture_block(pc, 0, 0, 8, 4, plus);
    screen_clear(pc);
    // The vertical bar lands on x 639 from row 197 and the horizontal one on row 199 from x 635.
    // Of 13 pixels 7 are visible. Comparing the whole screen proves that the cut-off part does not
    // wrap round to another row.
    place_block(pc, 635, 197, plus, PutAction::Or);  // right half and bottom cut off
    const std::set<std::pair<int, int>> expected{{639, 197}, {639, 198}, {635, 199}, {636, 199},
                                                 {637, 199}, {638, 199}, {639, 199}};
    EXPECT_EQ(lit_pixels(pc), expected);
}

// ---- Screen memory layout ----------------------------------------------------

TEST(ScreenMemory, RowsAreInterleavedInTwoHalves) {
    struct Case {
        int x, y, offset;
        uint8_t bit;
    };
    // The offset is x / 8 + 80 * (y / 2), plus 8192 on odd rows, and the bit is 0x80 >> (x % 8).
    // For (10, 3) that is 1 + 80 + 8192 with bit 0x20; for (639, 198) it is 79 + 7920 = 7999.
    const Case cases[] = {
        {0, 0, 0, 0x80},        {7, 0, 0, 0x01},          {8, 0, 1, 0x80},
        {639, 0, 79, 0x01},     {0, 1, 8192, 0x80},       {3, 1, 8192, 0x10},
        {0, 2, 80, 0x80},       {10, 3, 8192 + 81, 0x20}, {639, 198, 7999, 0x01},
        {0, 199, 16112, 0x80},  {639, 199, 16191, 0x01},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pixel_offset(c.x, c.y), c.offset) << c.x << "," << c.y;
        Pc pc;
        set_graphics_mode(pc);
        set_pixel(pc, c.x, c.y, true);
        // Each byte is compared, so setting one pixel may change one bit and nothing else. ASSERT
        // stops at the first wrong byte instead of reporting thousands.
        for (int i = 0; i < kGraphicsMemory; ++i)
            ASSERT_EQ(pc.gfx.memory[i], i == c.offset ? c.bit : 0) << c.x << "," << c.y << " @" << i;
        EXPECT_TRUE(get_pixel(pc, c.x, c.y));
        set_pixel(pc, c.x, c.y, false);
        EXPECT_TRUE(screen_blank(pc));
    }
}

// ---- Circle ------------------------------------------------------------------

TEST(Circle, StationRingOfRadiusTwoIsFiveByThree) {
    Pc pc;
    set_graphics_mode(pc);
    // With the height ratio 107 / 256 a radius of 2 gives a vertical radius of about 0.84, which
    // rounds to one row above and below the centre.
    draw_circle(pc, 320, 39, 2);
    std::string got;
    for (int y = 37; y <= 41; ++y) {
        for (int x = 316; x <= 324; ++x) got += get_pixel(pc, x, y) ? '#' : '.';
        got += '\n';
    }
    EXPECT_EQ(got,
              ".........\n"
              "...###...\n"
              "..#...#..\n"
              "...###...\n"
              ".........\n");
    EXPECT_EQ(lit_pixels(pc).size(), 8u);  // nothing outside the box
}

TEST(Circle, ZeroRadiusIsOnePixelAndNegativeDrawsNothing) {
    Pc pc;
    set_graphics_mode(pc);
    // The negative radius goes first, while the screen is still empty, so the single pixel found
    // later can only come from radius 0.
    draw_circle(pc, 10, 10, -3);
    EXPECT_TRUE(screen_blank(pc));
    draw_circle(pc, 10, 10, 0);
    EXPECT_EQ(lit_pixels(pc), (std::set<std::pair<int, int>>{{10, 10}}));
}

TEST(Circle, LargeRingIsClosedSymmetricAndOnTheCorrectedEllipse) {
    Pc pc;
    set_graphics_mode(pc);
    const int cx = 320, cy = 100, r = 40;
    const double ry = r * 107.0 / 256.0;  // 16.72
    draw_circle(pc, cx, cy, r);
    const auto lit = lit_pixels(pc);
    ASSERT_FALSE(lit.empty());
    for (auto [x, y] : lit) {
        const double dx = x - cx, dy = y - cy;
        // This is 1 exactly on the ellipse. The tolerance leaves room for rounding to whole
        // pixels: at the top, dy = 17 against 16.72 gives about 1.03.
        const double v = (dx / r) * (dx / r) + (dy / ry) * (dy / ry);
        EXPECT_NEAR(v, 1.0, 0.1) << x << "," << y;
        EXPECT_TRUE(lit.count({2 * cx - x, y}) && lit.count({x, 2 * cy - y})) << x << "," << y;
    }
    for (auto p : {std::pair{cx - r, cy}, {cx + r, cy}, {cx, cy - 17}, {cx, cy + 17}})
        EXPECT_TRUE(lit.count(p)) << p.first << "," << p.second;
    // Closed: a 4-connected fill from the centre stays inside the ring.
    std::set<std::pair<int, int>> seen{{cx, cy}};
    // Work list of the fill. A pixel is queued only when seen.insert reports it as new, so each is
    // visited at most once and the loop ends.
    std::vector<std::pair<int, int>> todo{{cx, cy}};
    while (!todo.empty()) {
        auto [x, y] = todo.back();
        todo.pop_back();
        // A gap in the ring fails here as soon as the fill reaches the ring's bounding box, before
        // it can flood the rest of the screen.
        ASSERT_TRUE(x > cx - r && x < cx + r && y > cy - 17 && y < cy + 17) << "leak at " << x << "," << y;
        for (auto n : {std::pair{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}})
            if (!get_pixel(pc, n.first, n.second) && seen.insert(n).second) todo.push_back(n);
    }
}

// ---- Map image loader --------------------------------------------------------

std::string map_file(uint8_t marker, unsigned n, size_t payload) {
    // The header is seven bytes: the marker, four ignored bytes and the count with its low byte
    // first. The pixel data therefore starts at index 7.
    std::string f;
    f += char(marker);
    f += '\x00';
    f += '\xB8';  // segment (ignored)
    f += '\x34';
    f += '\x12';  // offset (ignored)
    f += char(n & 0xFF);
    f += char(n >> 8);
    // The i / 251 term breaks up the 256-byte period that i * 7 alone would have, so data copied
    // from a wrong place is more likely to show.
    for (size_t i = 0; i < payload; ++i) f += char((i * 7 + i / 251) % 256 | 1);  // never 0
    return f;
}

TEST(MapLoader, CopiesWhatTheCountAsksForTheMemoryHoldsAndTheFileHas) {
    struct Case {
        const char* name;
        uint8_t marker;
        unsigned n;
        size_t payload;
        size_t copied;
    };
    // The expected length is the smallest of the count, the payload and the 16384 bytes of
    // graphics memory. For a count of 65535 with 20000 bytes in the file, the memory is the limit.
    const Case cases[] = {
        {"complete", 0xFD, 16384, 16384, 16384},
        {"any marker", 0x00, 16384, 16384, 16384},
        {"short count", 0xFD, 100, 16384, 100},
        {"count beyond memory", 0xFD, 65535, 20000, 16384},
        {"count beyond file", 0xFD, 16384, 300, 300},
        {"zero count", 0xFD, 0, 50, 0},
        {"header only", 0xFD, 16384, 0, 0},
    };
    for (const Case& c : cases) {
        const std::string f = map_file(c.marker, c.n, c.payload);
        Pc pc;
        set_graphics_mode(pc);
        load_map_image(pc, f);
        for (size_t i = 0; i < kGraphicsMemory; ++i) {
            // The file is indexed only below c.copied, which never exceeds the payload; past that
            // point the memory must still be 0.
            const uint8_t want = i < c.copied ? uint8_t(f[7 + i]) : 0;
            ASSERT_EQ(pc.gfx.memory[i], want) << c.name << " byte " << i;
        }
    }
}

TEST(MapLoader, FileShorterThanTheHeaderCopiesNothing) {
    for (size_t len = 0; len < 7; ++len) {
        Pc pc;
        set_graphics_mode(pc);
        // A non-zero fill shows a loader that clears the memory as well as one that copies into
        // it.
        pc.gfx.memory.fill(0x5A);
        load_map_image(pc, map_file(0xFD, 16384, 0).substr(0, len));
        for (uint8_t b : pc.gfx.memory) ASSERT_EQ(b, 0x5A) << "length " << len;
    }
}

TEST(MapLoader, LoadedPixelsReplaceCharactersOfTheirCells) {
    Pc pc;
    set_graphics_mode(pc);
    locate(pc, 1, 1);
    put_char(pc, 'X');
    locate(pc, 2, 1);
    put_char(pc, 'Y');
    // 80 bytes are 640 pixels, one full row. That touches only the top pixel row of the cell
    // holding X, yet the whole cell stops counting as a character; Y starts at pixel row 8 and is
    // untouched.
    load_map_image(pc, map_file(0xFD, 80, 80));  // pixel row 0 only: text row 1
    EXPECT_FALSE(pc.gfx.shows_char[0][0]);
    EXPECT_TRUE(pc.gfx.shows_char[1][0]);
}

// ---- Font --------------------------------------------------------------------

TEST(Font, PrintableGlyphsAreDistinctAndOnlySpaceIsBlank) {
    std::set<std::vector<uint8_t>> seen;
    for (int ch = 32; ch <= 126; ++ch) {
        const uint8_t* g = glyph_rows(static_cast<unsigned char>(ch));
        // A glyph is eight bytes, one for each pixel row from the top.
        std::vector<uint8_t> rows(g, g + 8);
        const bool blank = std::all_of(rows.begin(), rows.end(), [](uint8_t r) { return r == 0; });
        EXPECT_EQ(blank, ch == 32) << "char " << ch;
        EXPECT_TRUE(seen.insert(rows).second) << "char " << ch << " repeats a glyph";
    }
    // A glyph is drawn from its top rows down: 'A' has its apex above its bar.
    const uint8_t* a = glyph_rows('A');
    EXPECT_LT(std::popcount(a[0]), std::popcount(a[3]));
}

TEST(Font, CharacterInGraphicsModeReplacesItsCellOnly) {
    Pc pc;
    set_graphics_mode(pc);
    // Starting from a fully lit screen, the glyph's unset bits must be cleared too, so merely
    // adding the set ones would fail.
    pc.gfx.memory.fill(0xFF);
    locate(pc, 3, 5);
    put_char(pc, 'A');
    const uint8_t* g = glyph_rows('A');
    for (int y = 0; y < kHeightPx; ++y) {
        for (int x = 0; x < kWidthPx; ++x) {
            // Row 3, column 5 count from 1 and cells are 8 x 8, so the cell starts at x (5 - 1) *
            // 8 = 32 and y (3 - 1) * 8 = 16. Bit 7 of a glyph row is its leftmost pixel.
            const bool in_cell = x >= 32 && x < 40 && y >= 16 && y < 24;
            const bool want = in_cell ? ((g[y - 16] >> (7 - (x - 32))) & 1) : true;
            ASSERT_EQ(get_pixel(pc, x, y), want) << x << "," << y;
        }
    }
    EXPECT_TRUE(pc.gfx.shows_char[2][4]);
    EXPECT_EQ(screen_row(pc, 3).substr(4, 1), "A");
    // A pixel written into the cell afterwards ends its showing the character.
    set_pixel(pc, 33, 17, true);
    EXPECT_FALSE(pc.gfx.shows_char[2][4]);
}

// ---- The bundled world map ---------------------------------------------------

TEST(SampleMap, LoadsWithCoastsWhereTheMapGeometryPutsThem) {
    std::ifstream in(std::string(ZORP_SOURCE_DIR) + "/sample/ZORPCGA.MAP", std::ios::binary);
    ASSERT_TRUE(in) << "sample/ZORPCGA.MAP missing";
    const std::string f{std::istreambuf_iterator<char>(in), {}};
    // Seven header bytes plus 16384 bytes of graphics memory.
    ASSERT_EQ(f.size(), 16391u);
    EXPECT_EQ(uint8_t(f[5]) | (uint8_t(f[6]) << 8), 16384);
    Pc pc;
    set_graphics_mode(pc);
    load_map_image(pc, f);

    // Pixel of west longitude w (east negative) and latitude lat on the map.
    auto at = [](double w, double lat) {
        if (w < 0) w += 360;
        // The two branches differ by 628, a full turn of 360 * 1.7444, because the map's left edge
        // lies near 270 west. Dakar at 17.4, 14.7 comes to pixel (447, 57).
        const double x = w <= 270 ? 477 - 1.7444 * w : 1105 - 1.7444 * w;
        return std::pair{int(std::lround(x)), int(std::lround(3 + 0.7111 * (90 - lat)))};
    };
    // Counts lit pixels in a square of side 2 * half + 1. The coasts get a 5 x 5 box to allow for
    // an inexact outline, the empty places a 7 x 7 one.
    auto count_box = [&](std::pair<int, int> c, int half) {
        int n = 0;
        for (int y = c.second - half; y <= c.second + half; ++y)
            for (int x = c.first - half; x <= c.first + half; ++x) n += get_pixel(pc, x, y);
        return n;
    };
    // Coasts: west Africa at Dakar, the Strait of Gibraltar, the Cape of Good
    // Hope, Florida, Cape Horn's coast, south-east Australia.
    for (auto p : {at(17.4, 14.7), at(5.6, 36.0), at(-18.5, -34.4), at(80.2, 25.8),
                   at(67.3, -55.0), at(-151.2, -33.9)})
        EXPECT_GT(count_box(p, 2), 0) << "no coast near " << p.first << "," << p.second;
    // Inland and open sea are empty (only an outline is drawn): the Sahara,
    // Siberia, Botswana and the open South Pacific.
    for (auto p : {at(-10.0, 22.0), at(-100.0, 62.0), at(135.0, -40.0), at(-24.0, -20.0)})
        EXPECT_EQ(count_box(p, 3), 0) << "pixels at " << p.first << "," << p.second;
    // Plenty of Europe and Africa.
    int europe_africa = 0;
    for (int y = 20; y <= 110; ++y)
        for (int x = 440; x <= 570; ++x) europe_africa += get_pixel(pc, x, y);
    EXPECT_GT(europe_africa, 300);
    // Text rows 18 to 25 (pixel rows 136..199) are left for the text.
    for (int y = 136; y < kHeightPx; ++y)
        for (int x = 0; x < kWidthPx; ++x) ASSERT_FALSE(get_pixel(pc, x, y)) << x << "," << y;
}

}  // namespace
}  // namespace zorp
