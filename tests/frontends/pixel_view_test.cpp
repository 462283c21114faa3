// The map view's pictures: layout, rendering, changed cells, the encoders
// (checked through libsixel's decoder and libpng's reader), braille and the
// colour marks they show.
#include <png.h>
#include <sixel.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "frontends/braille.h"
#include "frontends/image_protocols.h"
#include "frontends/pixel_view.h"

namespace zorp {
namespace {

// A new Pc in graphics mode, with no pixel lit and no colour mark set.
std::unique_ptr<Pc> graphics_pc() {
    auto pc = std::make_unique<Pc>();
    set_graphics_mode(*pc);
    return pc;
}

// An emulated pixel is 2.4 times as tall as wide. 17 rows are 136 pixel lines, so at 272 image
// pixels high the width is 640 * 272 / (136 * 2.4) = 533, rounded down. That needs 67 columns of
// 8; taking 68 leaves 6 free on each side of the 80, and the content starts at (544 - 533) / 2 =
// 5.
TEST(ImageLayout, KeepsThePixelAspectInTheCells) {
    struct Case {
        int rows, cw, ch;
        int first_col, cols, content_x, content_y, content_w, content_h;
    };
    const Case cases[] = {
        // 8 x 16 cells: 640 x 272 for 17 rows, the content 533 wide, bars at the sides.
        {17, 8, 16, 6, 68, 5, 0, 533, 272},
        {17, 10, 20, 6, 68, 7, 0, 666, 340},
        {25, 10, 20, 6, 68, 7, 0, 666, 500},
        // Cells 2.4 times as tall as wide fit exactly.
        {25, 10, 24, 0, 80, 0, 0, 800, 600},
        // Taller cells: bars at the top and the bottom.
        {17, 8, 24, 0, 80, 0, 41, 640, 326},
    };
    for (const Case& c : cases) {
        const ImageLayout l = image_layout(c.rows, {c.cw, c.ch});
        EXPECT_EQ(l.rows, c.rows);
        EXPECT_EQ(l.first_col, c.first_col) << c.rows << " rows of " << c.cw << "x" << c.ch;
        EXPECT_EQ(l.cols, c.cols) << c.cw << "x" << c.ch;
        EXPECT_EQ(l.width, c.cols * c.cw);
        EXPECT_EQ(l.height, c.rows * c.ch);
        EXPECT_EQ(l.content_x, c.content_x) << c.cw << "x" << c.ch;
        EXPECT_EQ(l.content_y, c.content_y) << c.cw << "x" << c.ch;
        EXPECT_EQ(l.content_width, c.content_w) << c.cw << "x" << c.ch;
        EXPECT_EQ(l.content_height, c.content_h) << c.cw << "x" << c.ch;
        // The content stays inside the image.
        EXPECT_LE(l.content_x + l.content_width, l.width);
        EXPECT_LE(l.content_y + l.content_height, l.height);
    }
    // A size of zero or a cell above the maximum gives an empty layout, not a clamped one.
    EXPECT_TRUE(image_layout(0, {8, 16}).empty());
    EXPECT_TRUE(image_layout(17, {0, 16}).empty());
    EXPECT_TRUE(image_layout(17, {8, 0}).empty());
    EXPECT_TRUE(image_layout(17, {kMaxCellWidth + 1, 16}).empty());
    EXPECT_TRUE(image_layout(17, {8, kMaxCellHeight + 1}).empty());
}

TEST(PixelView, RowsThatShowPixels) {
    auto pc = graphics_pc();
    EXPECT_EQ(rows_showing_pixels(*pc), 0);
    locate(*pc, 20, 3);
    put_text(*pc, "Data");  // characters are text, not pixels
    EXPECT_EQ(rows_showing_pixels(*pc), 0);
    set_pixel(*pc, 100, 12 * 8 + 3, true);
    EXPECT_EQ(rows_showing_pixels(*pc), 13);
    set_pixel(*pc, 0, 199, true);
    EXPECT_EQ(rows_showing_pixels(*pc), 25);
    set_text_mode(*pc);
    EXPECT_EQ(rows_showing_pixels(*pc), 0);
}

TEST(PixelView, RendersNearestPixelsAndMarks) {
    auto pc = graphics_pc();
    set_pixel(*pc, 0, 0, true);
    set_pixel(*pc, 639, 7, true);
    set_pixel(*pc, 300, 4, true);
    set_colour_mark(*pc, {1, 299, 3, 3, 3, MarkColour::Green});
    // One row of 10 x 24 cells: 800 x 24, exactly 1.25 x 3 image pixels per emulated pixel.
    const ImageLayout l = image_layout(1, {10, 24});
    ASSERT_EQ(l.content_width, 800);
    ASSERT_EQ(l.content_height, 24);
    std::vector<uint8_t> img;
    render_image(*pc, l, img);
    ASSERT_EQ(img.size(), size_t(800 * 24));
    auto at = [&](int x, int y) { return img[size_t(y * 800 + x)]; };
    EXPECT_EQ(at(0, 0), 1);
    EXPECT_EQ(at(0, 2), 1);
    EXPECT_EQ(at(0, 3), 0);  // emulated row 1
    EXPECT_EQ(at(799, 23), 1);
    // An unmarked lit pixel has index 1, and marked ones follow from there. Image column 375 /
    // 1.25 is pixel 300, while 377 / 1.25 falls on pixel 301, which is inside the mark but dark.
    EXPECT_EQ(at(375, 12), 1 + int(MarkColour::Green));  // pixel 300 of row 4 at image column 375
    EXPECT_EQ(at(377, 12), 0);
    int lit = 0;
    for (uint8_t v : img) lit += v != 0;
    // Every emulated pixel shows as 1 or 2 image columns, 3 rows.
    EXPECT_GE(lit, 3 * 3);
    EXPECT_LE(lit, 3 * 3 * 2);
}

// With fewer image columns than emulated ones, taking a single pixel per image column could step
// over column 333 and lose the line. Each content row must still show it.
TEST(PixelView, SmallCellsKeepThinLines) {
    auto pc = graphics_pc();
    for (int y = 0; y < 8; ++y) set_pixel(*pc, 333, y, true);  // a one-pixel vertical line
    const ImageLayout l = image_layout(1, {4, 8});                // 320 x 8: half the width
    ASSERT_LT(l.content_width, kWidthPx);
    std::vector<uint8_t> img;
    render_image(*pc, l, img);
    for (int y = l.content_y; y < l.content_y + l.content_height; ++y) {
        int lit = 0;
        for (int x = 0; x < l.width; ++x) lit += img[size_t(y * l.width + x)] != 0;
        EXPECT_GE(lit, 1) << "row " << y;
    }
}

// Rectangles are given as row, column, rows, columns, and come in order from the top. Changes
// build up in b while a stays blank, so later expectations include the earlier cells.
TEST(PixelView, ChangedCells) {
    const ImageLayout l = image_layout(4, {8, 16});  // 68 x 4 cells
    std::vector<uint8_t> a(size_t(l.width) * size_t(l.height), 0), b = a;
    EXPECT_TRUE(changed_cells(a, b, l).empty());
    b[size_t(17 * l.width + 3 * 8 + 2)] = 1;  // cell (1, 3)
    EXPECT_EQ(changed_cells(a, b, l), (std::vector<CellRect>{{1, 3, 1, 1}}));
    // Cells (1, 3) and (2, 4) touch at a corner only, yet they become one 2 x 2 rectangle that
    // also takes in two unchanged cells.
    b[size_t(33 * l.width + 4 * 8)] = 1;  // cell (2, 4): joins the one above
    b[size_t(3 * l.width + 60 * 8)] = 1;  // cell (0, 60): apart
    EXPECT_EQ(changed_cells(a, b, l), (std::vector<CellRect>{{0, 60, 1, 1}, {1, 3, 2, 2}}));
    std::fill(b.begin(), b.end(), 1);
    EXPECT_EQ(changed_cells(a, b, l), (std::vector<CellRect>{{0, 0, l.rows, l.cols}}));
}

// Decodes a sixel image with libsixel into palette colours.
std::vector<std::array<uint8_t, 3>> decode_sixel(const std::string& s, int& w, int& h) {
    // The decoder allocates both buffers, and the caller has to free them. They start as null so
    // that the loop and the frees below do no harm when decoding fails.
    unsigned char* pixels = nullptr;
    unsigned char* palette = nullptr;
    int ncolors = 0;
    std::string copy = s;
    // EXPECT is used here because a fatal ASSERT needs a function returning void.
    EXPECT_EQ(sixel_decode_raw(reinterpret_cast<unsigned char*>(copy.data()), int(copy.size()), &pixels, &w, &h,
                               &palette, &ncolors, nullptr),
              SIXEL_OK);
    std::vector<std::array<uint8_t, 3>> out;
    for (int i = 0; pixels && i < w * h; ++i) {
        const int p = pixels[i];
        out.push_back({palette[3 * p], palette[3 * p + 1], palette[3 * p + 2]});
    }
    std::free(pixels);
    std::free(palette);
    return out;
}

// The palette colour of an index as sixel's percentages give it back.
bool near(const std::array<uint8_t, 3>& got, int index) {
    for (int k = 0; k < 3; ++k)
        if (std::abs(int(got[size_t(k)]) - int(kPalette[size_t(index)][size_t(k)])) > 2) return false;
    return true;
}

// Pixel (x, y) of the decoded part must match (x + 3, y + 2) of the source, which shows that the
// offset and the row stride are both applied.
TEST(ImageProtocols, SixelPartRoundTrip) {
    // 20 x 13 indices, every palette colour; the part (3, 2) 11 x 9.
    const int W = 20, H = 13;
    std::vector<uint8_t> px(W * H);
    for (int i = 0; i < W * H; ++i) px[size_t(i)] = uint8_t((i * 7 + i / W) % kPaletteSize);
    const std::string s = encode_sixel({px.data(), W, H}, 3, 2, 11, 9);
    ASSERT_TRUE(s.starts_with("\033P0;1q")) << s.substr(0, 10);
    ASSERT_TRUE(s.ends_with("\033\\"));
    int w = 0, h = 0;
    const auto colours = decode_sixel(s, w, h);
    ASSERT_EQ(w, 11);
    // Sixel data comes in bands of 6 lines, so 9 lines take two bands and the decoder may report
    // up to 12. The width has no such rounding.
    ASSERT_GE(h, 9);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 11; ++x)
            EXPECT_TRUE(near(colours[size_t(y * w + x)], px[size_t((y + 2) * W + x + 3)])) << x << "," << y;
    EXPECT_TRUE(encode_sixel({px.data(), W, H}, 10, 0, 11, 9).empty());  // beyond the image
}

TEST(ImageProtocols, PngRoundTrip) {
    const int W = 37, H = 5;
    std::vector<uint8_t> px(W * H);
    for (int i = 0; i < W * H; ++i) px[size_t(i)] = uint8_t(i % kPaletteSize);
    const std::string png = encode_png({px.data(), W, H});
    ASSERT_FALSE(png.empty());
    png_image image{};
    // libpng's simplified reader refuses an image whose version is not set before the first call.
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_memory(&image, png.data(), png.size()));
    EXPECT_EQ(int(image.width), W);
    EXPECT_EQ(int(image.height), H);
    // Asking for RGB makes libpng turn palette indices into colours. PNG loses nothing, so the
    // comparison is exact, unlike the one for sixel.
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
    for (int i = 0; i < W * H; ++i)
        for (int k = 0; k < 3; ++k)
            ASSERT_EQ(rgb[size_t(3 * i + k)], kPalette[px[size_t(i)]][size_t(k)]) << i;
}

TEST(ImageProtocols, Base64) {
    EXPECT_EQ(base64(""), "");
    EXPECT_EQ(base64("f"), "Zg==");
    EXPECT_EQ(base64("fo"), "Zm8=");
    EXPECT_EQ(base64("foo"), "Zm9v");
    EXPECT_EQ(base64("foob"), "Zm9vYg==");
    // The length is given because the data holds a zero byte, which would otherwise end the
    // string. The first six bits are all ones, which gives the slash.
    EXPECT_EQ(base64(std::string("\xff\x00\x10", 3)), "/wAQ");
}

// 10000 bytes become 3334 groups of 4 characters, 13336 in all. At no more than 4096 per chunk
// that is three full chunks and one of 1048.
TEST(ImageProtocols, KittyChunks) {
    const std::string png(10000, 'x');  // 13336 base64 bytes: 4 chunks
    const std::string out = kitty_show_png(png, 77);
    std::vector<std::string> chunks;
    size_t pos = 0;
    // Each chunk is cut out between its 3-byte opening and 2-byte closing sequence. A stray byte
    // between two chunks fails the comparison at pos.
    while (pos < out.size()) {
        ASSERT_EQ(out.compare(pos, 3, "\033_G"), 0);
        const size_t end = out.find("\033\\", pos);
        ASSERT_NE(end, std::string::npos);
        chunks.push_back(out.substr(pos + 3, end - pos - 3));
        pos = end + 2;
    }
    ASSERT_EQ(chunks.size(), 4u);
    EXPECT_TRUE(chunks[0].starts_with("a=T,f=100,i=77,p=1,q=2,C=1,m=1;")) << chunks[0].substr(0, 40);
    std::string payload;
    for (size_t i = 0; i < chunks.size(); ++i) {
        // m=1 announces that more data follows and m=0 ends the transfer. Base64 has no semicolon,
        // so the first one marks the end of the control keys.
        const std::string head = i + 1 < chunks.size() ? "m=1;" : "m=0;";
        const size_t semi = chunks[i].find(';');
        EXPECT_TRUE(chunks[i].substr(0, semi + 1).ends_with(head)) << i;
        EXPECT_LE(chunks[i].size() - semi - 1, 4096u);
        payload += chunks[i].substr(semi + 1);
    }
    EXPECT_EQ(payload, base64(png));
    EXPECT_EQ(kitty_delete(77), "\033_Ga=d,d=I,i=77,q=2\033\\");
}

// A coarse dot covers 4 x 2 pixels and a fine one 2 x 1. Pixel (44, 22) lies at (4, 6) in its 8 x
// 8 cell, which is dot column 1, row 3. In braille patterns the bottom row has the bits 0x40 and
// 0x80, out of sequence with the three rows above.
TEST(Braille, DotsAtBothResolutions) {
    auto pc = graphics_pc();
    set_pixel(*pc, 8 * 5 + 4, 8 * 2 + 6, true);  // cell (2, 5): dot column 1, row 3
    EXPECT_EQ(braille_dots(*pc, 2, 5), 0x80);
    // Fine grid: cell (2 * 2 + 1, 5 * 2 + 1) = (5, 11), pixel (0, 2) of its 4 x 4: dot column 0, row 2.
    EXPECT_EQ(braille_dots_fine(*pc, 5, 11), 0x04);
    EXPECT_EQ(braille_dots_fine(*pc, 5, 10), 0);
    set_pixel(*pc, 8 * 5 + 5, 8 * 2 + 7, true);  // the same coarse dot; fine dot column 0, row 3
    EXPECT_EQ(braille_dots(*pc, 2, 5), 0x80);
    EXPECT_EQ(braille_dots_fine(*pc, 5, 11), 0x04 | 0x40);
}

// A mark is an id, a rectangle and a colour, and 0 means that no mark applies. Setting an id again
// keeps its position in the list, so mark 5 turns yellow but stays below the cyan mark 6 until
// that is removed.
TEST(ColourMarks, SetReplaceRemoveAndClear) {
    auto pc = graphics_pc();
    set_pixel(*pc, 10, 10, true);
    EXPECT_EQ(mark_colour_at(*pc, 8, 8, 8, 8), 0);
    set_colour_mark(*pc, {5, 9, 9, 3, 3, MarkColour::Red});
    EXPECT_EQ(mark_colour_at(*pc, 8, 8, 8, 8), int(MarkColour::Red));
    EXPECT_EQ(mark_colour_at(*pc, 0, 0, 8, 8), 0);      // outside the mark
    set_colour_mark(*pc, {6, 0, 0, 640, 200, MarkColour::Cyan});
    EXPECT_EQ(mark_colour_at(*pc, 8, 8, 8, 8), int(MarkColour::Cyan));  // the later mark wins
    set_colour_mark(*pc, {5, 9, 9, 3, 3, MarkColour::Yellow});  // replaces mark 5 in its place
    ASSERT_EQ(pc->gfx.colour_marks.size(), 2u);
    EXPECT_EQ(pc->gfx.colour_marks[0].colour, MarkColour::Yellow);
    remove_colour_mark(*pc, 6);
    EXPECT_EQ(mark_colour_at(*pc, 8, 8, 8, 8), int(MarkColour::Yellow));
    remove_colour_mark(*pc, 99);  // none such: nothing happens
    EXPECT_EQ(pc->gfx.colour_marks.size(), 1u);
    // Clearing the screen drops the marks, and so does the change to text mode below, so none can
    // colour a later picture.
    screen_clear(*pc);
    EXPECT_TRUE(pc->gfx.colour_marks.empty());
    set_colour_mark(*pc, {5, 9, 9, 3, 3, MarkColour::Red});
    set_text_mode(*pc);
    EXPECT_TRUE(pc->gfx.colour_marks.empty());
}

}  // namespace
}  // namespace zorp
