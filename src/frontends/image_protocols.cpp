/*
 * Encodes pictures as strings that a terminal can draw. Both sixel encoders reduce their input to
 * one palette index a byte and hand it to sixel_of_indices; both PNG encoders prepare row pointers
 * for write_png. The two libraries deliver their output piece by piece through callbacks that
 * append to a std::string. kitty_show_png takes a finished PNG, passes it through base64 and cuts
 * the result into escape sequences. The encoders report bad arguments or a library failure by an
 * empty string, so a caller must test for that before using the result.
 */
#include "frontends/image_protocols.h"

#include <png.h>
#include <sixel.h>

#include <csetjmp>
#include <memory>

#include "frontends/pixel_view.h"

namespace zorp {

namespace {

// libsixel hands back as `priv` the pointer given to sixel_output_new, here the string that
// collects the body.
int append_to_string(char* data, int size, void* priv) {
    static_cast<std::string*>(priv)->append(data, size_t(size));
    return size;
}

// Drops the reference on every way out of sixel_of_indices, the early returns included; the
// pointer stays null if creation failed.
struct SixelDither {
    sixel_dither_t* d = nullptr;
    ~SixelDither() {
        if (d) sixel_dither_unref(d);
    }
};
struct SixelOutput {
    sixel_output_t* o = nullptr;
    ~SixelOutput() {
        if (o) sixel_output_unref(o);
    }
};

// A sixel image of `width` x `height` palette indices (one byte each) into
// `palette` (RGB triples, `colours` of them), in an envelope of ours (the
// background select 1 in the introducer); empty where libsixel fails.
std::string sixel_of_indices(unsigned char* indices, int width, int height, unsigned char* palette, int colours) {
    SixelDither dither;
    if (sixel_dither_new(&dither.d, colours, nullptr) != SIXEL_OK) return {};
    sixel_dither_set_palette(dither.d, palette);
    sixel_dither_set_pixelformat(dither.d, SIXEL_PIXELFORMAT_PAL8);
    // Declared before `output` so that it is destroyed after it: the output object holds a pointer
    // to this string.
    std::string body;
    SixelOutput output;
    if (sixel_output_new(&output.o, append_to_string, &body, nullptr) != SIXEL_OK) return {};
    // libsixel then leaves out the opening and closing sequences, which are added at the end with
    // parameters chosen here.
    sixel_output_set_skip_dcs_envelope(output.o, 1);
    sixel_output_set_palette_type(output.o, SIXEL_PALETTETYPE_RGB);
    if (sixel_encode(indices, width, height, 0, dither.d, output.o) != SIXEL_OK) return {};
    // The prefix below ends in the parameters, so the body has to go on with the 'q' that closes
    // the introducer. Anything else would make a malformed sequence and is treated as a failure.
    if (body.empty() || body[0] != 'q') return {};
    return "\033P0;1" + body + "\033\\";
}

void png_append(png_structp png, png_bytep data, png_size_t n) {
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), n);
}
// The bytes go to a string in memory, so there is nothing to flush.
void png_no_flush(png_structp) {}

// libpng reports errors by a long jump; this function holds no object with a
// destructor, so the jump skips nothing. `indexed`: rows of 4-bit indices
// into the palette (packed, unfiltered: long runs pack best so); else rows
// of 8-bit RGB.
bool write_png(std::string* out, png_bytepp rows, int width, int height, bool indexed) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // setjmp returns 0 at first and the writing goes on; an error in any libpng call below comes
    // back here with another value. Both structures exist by now, so both are released. The string
    // may then hold part of a PNG, which the callers discard.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, out, png_append, png_no_flush);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), indexed ? 4 : 8,
                 indexed ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (indexed) {
        png_color palette[kPaletteSize];
        for (int i = 0; i < kPaletteSize; ++i)
            palette[i] = {kPalette[size_t(i)][0], kPalette[size_t(i)][1], kPalette[size_t(i)][2]};
        png_set_PLTE(png, info, palette, kPaletteSize);
        png_set_filter(png, 0, PNG_FILTER_NONE);
    }
    png_set_compression_level(png, indexed ? 6 : 3);
    // libpng only borrows the row pointers, so the rows must stay valid until png_write_png
    // returns.
    png_set_rows(png, info, rows);
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

std::string encode_sixel_rgb(const uint8_t* rgb, int width, int height) {
    if (!rgb || width <= 0 || height <= 0) return {};
    unsigned char palette[3 * 216];
    // The index is 36 * red + 6 * green + blue, with levels 0 to 5 in steps of 51. Index 40 is
    // levels 1, 0, 4, thus (51, 0, 204).
    for (int i = 0; i < 216; ++i) {
        palette[3 * i] = uint8_t(i / 36 * 51);
        palette[3 * i + 1] = uint8_t(i / 6 % 6 * 51);
        palette[3 * i + 2] = uint8_t(i % 6 * 51);
    }
    std::vector<uint8_t> indexed(size_t(width) * size_t(height));
    for (size_t i = 0; i < indexed.size(); ++i) {
        const uint8_t* p = rgb + 3 * i;
        // Adding 25 rounds to the nearest level: 25 gives 0, 26 gives 1, 255 gives 5. The pixel
        // (255, 128, 0) becomes 5 * 36 + 3 * 6 + 0 = 198, in the order the palette above was
        // built.
        indexed[i] = uint8_t((p[0] + 25) / 51 * 36 + (p[1] + 25) / 51 * 6 + (p[2] + 25) / 51);
    }
    return sixel_of_indices(indexed.data(), width, height, palette, 216);
}

std::string encode_png_rgb(const uint8_t* rgb, int width, int height) {
    if (!rgb || width <= 0 || height <= 0) return {};
    std::vector<png_bytep> rows(static_cast<size_t>(height), nullptr);
    // The cast only satisfies libpng's row type. The rows point into the caller's picture; nothing
    // is copied here.
    for (int r = 0; r < height; ++r) rows[static_cast<size_t>(r)] = const_cast<png_bytep>(rgb + size_t(r) * size_t(width) * 3);
    std::string out;
    if (!write_png(&out, rows.data(), width, height, false)) return {};
    return out;
}

std::string encode_sixel(const IndexedImage& image, int x, int y, int w, int h) {
    // A part that reaches outside the image is refused, not clipped.
    if (!image.pixels || x < 0 || y < 0 || w <= 0 || h <= 0 || x + w > image.width || y + h > image.height) return {};
    std::vector<uint8_t> part(size_t(w) * size_t(h));
    for (int r = 0; r < h; ++r) {
        const uint8_t* from = image.pixels + size_t(y + r) * size_t(image.width) + size_t(x);
        std::copy(from, from + w, part.begin() + std::ptrdiff_t(size_t(r) * size_t(w)));
    }
    unsigned char palette[3 * kPaletteSize];
    for (int i = 0; i < kPaletteSize; ++i)
        for (int k = 0; k < 3; ++k) palette[3 * i + k] = kPalette[size_t(i)][size_t(k)];
    return sixel_of_indices(part.data(), w, h, palette, kPaletteSize);
}

std::string encode_png(const IndexedImage& image) {
    if (!image.pixels || image.width <= 0 || image.height <= 0) return {};
    // Two pixels share a byte, and an odd width leaves the last low half at 0.
    const size_t row_bytes = (size_t(image.width) + 1) / 2;
    std::vector<uint8_t> packed(row_bytes * size_t(image.height), 0);
    std::vector<png_bytep> rows(size_t(image.height));
    for (int r = 0; r < image.height; ++r) {
        uint8_t* row = &packed[size_t(r) * row_bytes];
        const uint8_t* from = image.pixels + size_t(r) * size_t(image.width);
        for (int c = 0; c < image.width; ++c) {
            const auto v = uint8_t(from[c] & 0x0F);
            // PNG puts the left pixel in the high half: indices 1, 2, 3 are packed as 0x12, 0x30.
            row[c / 2] = uint8_t(row[c / 2] | (c % 2 == 0 ? v << 4 : v));
        }
        rows[size_t(r)] = row;
    }
    std::string out;
    if (!write_png(&out, rows.data(), image.width, image.height, true)) return {};
    return out;
}

std::string base64(std::string_view bytes) {
    static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // The cast to uint8_t comes first because char may be signed, and a byte from 0x80 up
        // would otherwise spread its sign over the other bits.
        const uint32_t v = uint32_t(uint8_t(bytes[i])) << 16 | uint32_t(uint8_t(bytes[i + 1])) << 8 |
                           uint32_t(uint8_t(bytes[i + 2]));
        out += kDigits[v >> 18];
        out += kDigits[(v >> 12) & 63];
        out += kDigits[(v >> 6) & 63];
        out += kDigits[v & 63];
    }
    // One byte left over gives two digits and "==", two give three digits and "=": "M" becomes
    // "TQ==".
    if (i < bytes.size()) {
        uint32_t v = uint32_t(uint8_t(bytes[i])) << 16;
        if (i + 1 < bytes.size()) v |= uint32_t(uint8_t(bytes[i + 1])) << 8;
        out += kDigits[v >> 18];
        out += kDigits[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? kDigits[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::string kitty_show_png(std::string_view png, uint32_t id) {
    // A multiple of 4, so that no group of base64 digits is split between chunks.
    constexpr size_t kChunk = 4096;
    const std::string payload = base64(png);
    std::string out;
    out.reserve(payload.size() + payload.size() / kChunk * 16 + 64);
    size_t pos = 0;
    bool first = true;
    // The body runs at least once, so an empty payload still makes one complete sequence. A
    // payload of 10000 goes out as 4096, 4096 and 1808 bytes with m=1, m=1, m=0.
    do {
        const size_t n = std::min(kChunk, payload.size() - pos);
        const bool more = pos + n < payload.size();
        out += "\033_G";
        // Only the first chunk carries the image's settings; the later ones need just the m key.
        if (first) out += "a=T,f=100,i=" + std::to_string(id) + ",p=1,q=2,C=1,";
        out += more ? "m=1;" : "m=0;";
        out.append(payload, pos, n);
        out += "\033\\";
        pos += n;
        first = false;
    } while (pos < payload.size());
    return out;
}

std::string kitty_delete(uint32_t id) { return "\033_Ga=d,d=I,i=" + std::to_string(id) + ",q=2\033\\"; }

}  // namespace zorp
