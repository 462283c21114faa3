// Graphics-screen services beyond the pixel primitives of pc.h: the map image
// file loader. (draw_circle is declared in pc.h and defined in graphics.cpp.)
#pragma once
#include <cstddef>
#include <string_view>

namespace zorp {

struct Pc;

// Parses a map image file ("ZORPCGA.MAP" format: 7-byte header, byte count n
// little-endian at offset 5, then n bytes copied to the screen memory from its
// first byte). Copies only what the memory holds (16384) and the file has.
// A file shorter than the header copies nothing.
void load_map_image(Pc& pc, std::string_view file_bytes);

}  // namespace zorp
