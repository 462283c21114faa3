// Images for the terminal: sixel (encoded by libsixel) and the kitty graphics
// protocol (a PNG encoded by libpng, in base64 chunks). Both take an image of
// palette indices (pixel_view.h's palette).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zorp {

// An indexed image: width x height palette indices, row after row.
struct IndexedImage {
    const uint8_t* pixels = nullptr;
    int width = 0, height = 0;
};

// The part (x, y, w, h) of the image as one sixel image (DCS ... ST), drawn
// at the cursor. Every pixel of the part is painted; the unused rows of its
// last six-pixel band are left as they are (background select 1), so a part
// of any height leaves the cells below it alone. Empty on failure.
std::string encode_sixel(const IndexedImage& image, int x, int y, int w, int h);

// The image as a PNG with a palette. Empty on failure.
std::string encode_png(const IndexedImage& image);

// An RGB picture (3 bytes a pixel, rows from the top) as one sixel image,
// its colours those of a 6 x 6 x 6 cube (each channel to the nearest of 0,
// 51, ..., 255). Empty on failure.
std::string encode_sixel_rgb(const uint8_t* rgb, int width, int height);
// The nearest colour of that cube, for tests.
inline uint8_t cube_level(uint8_t v) { return uint8_t((v + 25) / 51 * 51); }

// An RGB picture as a PNG (colour type RGB). Empty on failure.
std::string encode_png_rgb(const uint8_t* rgb, int width, int height);

std::string base64(std::string_view bytes);

// Transmits and shows a PNG as image `id` at the cursor (replacing an image
// of that id), the cursor left where it is and no answer asked for; the
// base64 payload in chunks of at most 4096 bytes.
std::string kitty_show_png(std::string_view png, uint32_t id);
// Deletes image `id` with its data.
std::string kitty_delete(uint32_t id);

}  // namespace zorp
