// The map image file: a marker byte, a segment word, an offset word, the byte
// count n (little-endian, at offset 5), then n bytes of screen memory.
#pragma once
#include <cstddef>
#include <string_view>

namespace zorp {

inline constexpr std::size_t kMapHeaderSize = 7;
inline constexpr std::size_t kMapMemorySize = 16384;

// The bytes that go into the screen memory from its first byte: as many as the
// byte count names, as far as the file and the memory hold. A file shorter
// than the header gives none.
std::string_view map_image_bytes(std::string_view file_bytes);

// A whole map image: the 7-byte header naming 16384 bytes, and those bytes.
bool map_image_complete(std::string_view file_bytes);

}  // namespace zorp
