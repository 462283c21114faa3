// RGB pictures for the terminal: sixel in the colour cube and PNG read back
// with libsixel's and libpng's own decoders; braille dots and colours of a
// small picture.
#include <gtest/gtest.h>
#include <png.h>
#include <sixel.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "frontends/braille.h"
#include "frontends/image_protocols.h"

namespace zorp {
namespace {

// 13 x 7 pixels of varied colours, pure red and green among them.
std::vector<uint8_t> sample_rgb(int w, int h) {
    std::vector<uint8_t> px(size_t(w) * size_t(h) * 3);
    for (int i = 0; i < w * h; ++i) {
        px[size_t(3 * i)] = uint8_t(i * 37 % 256);
        px[size_t(3 * i + 1)] = uint8_t(i * 91 % 256);
        px[size_t(3 * i + 2)] = uint8_t(i * 13 % 256);
    }
    px[0] = 255, px[1] = 0, px[2] = 0;
    px[3] = 0, px[4] = 255, px[5] = 0;
    return px;
}

TEST(RgbPictures, SixelKeepsTheNearestCubeColour) {
    const int W = 13, H = 7;
    const std::vector<uint8_t> px = sample_rgb(W, H);
    std::string s = encode_sixel_rgb(px.data(), W, H);
    ASSERT_TRUE(s.starts_with("\033P0;1q"));
    unsigned char *pixels = nullptr, *palette = nullptr;
    int w = 0, h = 0, n = 0;
    ASSERT_EQ(sixel_decode_raw(reinterpret_cast<unsigned char*>(s.data()), int(s.size()), &pixels, &w, &h, &palette,
                               &n, nullptr),
              SIXEL_OK);
    ASSERT_EQ(w, W);
    ASSERT_GE(h, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const int p = pixels[y * w + x];
            for (int k = 0; k < 3; ++k) {
                const int want = cube_level(px[size_t((y * W + x) * 3 + k)]);
                // sixel's percentages of 255 come back within 2.
                EXPECT_NEAR(int(palette[3 * p + k]), want, 2) << x << "," << y << " channel " << k;
            }
        }
    std::free(pixels);
    std::free(palette);
    EXPECT_TRUE(encode_sixel_rgb(nullptr, 3, 3).empty());
}

TEST(RgbPictures, PngIsExact) {
    const int W = 13, H = 7;
    const std::vector<uint8_t> px = sample_rgb(W, H);
    const std::string png = encode_png_rgb(px.data(), W, H);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_memory(&image, png.data(), png.size()));
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
    EXPECT_EQ(int(image.width), W);
    EXPECT_EQ(rgb, px);
}

TEST(RgbPictures, BrailleDotsAndColours) {
    // 4 x 4 pixels = 2 x 1 cells. Light picture: a dark dot top left and a red
    // column at x = 3; dark picture: the same pixels inverted plus grey.
    const int W = 4, H = 4;
    std::vector<uint8_t> light(W * H * 3, 250);
    auto put = [&](std::vector<uint8_t>& v, int x, int y, uint8_t r, uint8_t g, uint8_t b) {
        uint8_t* p = &v[size_t((y * W + x) * 3)];
        p[0] = r, p[1] = g, p[2] = b;
    };
    put(light, 0, 0, 20, 20, 20);
    for (int y = 0; y < 4; ++y) put(light, 3, y, 230, 20, 20);
    const auto cells = braille_of_rgb(light.data(), W, H, false);
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_EQ(cells[0].dots, 0x01);   // top-left dot only
    EXPECT_EQ(cells[0].colour, 0);    // grey ink has no colour
    EXPECT_EQ(cells[1].dots, 0x08 | 0x10 | 0x20 | 0x80);  // the right column
    EXPECT_EQ(cells[1].colour, 1);    // red
    std::vector<uint8_t> dark(W * H * 3, 10);
    put(dark, 1, 3, 200, 200, 200);
    put(dark, 2, 0, 0, 255, 0);
    const auto d = braille_of_rgb(dark.data(), W, H, true);
    EXPECT_EQ(d[0].dots, 0x80);
    EXPECT_EQ(d[1].dots, 0x01);
    EXPECT_EQ(d[1].colour, 2);  // green
    // The light picture read as dark: its light background is all ink.
    EXPECT_EQ(braille_of_rgb(light.data(), W, H, true)[0].dots, 0xFE);
}

}  // namespace
}  // namespace zorp
