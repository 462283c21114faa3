/*
 * Both functions take the byte count from offsets 5 and 6, low byte first, and ignore the header
 * bytes before it.
 */
#include "formats/map_image.h"

#include <algorithm>
#include <cstdint>

namespace zorp {

std::string_view map_image_bytes(std::string_view file_bytes) {
    if (file_bytes.size() < kMapHeaderSize) return {};
    const auto byte = [&](std::size_t i) { return static_cast<uint8_t>(file_bytes[i]); };
    const std::size_t n = std::size_t(byte(5)) | (std::size_t(byte(6)) << 8);
    const std::size_t available = file_bytes.size() - kMapHeaderSize;
    // With n = 16384 but only 100 bytes after the header, the result is 100 bytes. It points into
    // file_bytes, whose storage must outlive it.
    return file_bytes.substr(kMapHeaderSize, std::min({n, available, kMapMemorySize}));
}

bool map_image_complete(std::string_view file_bytes) {
    if (file_bytes.size() != kMapHeaderSize + kMapMemorySize) return false;
    const std::size_t n = std::size_t(uint8_t(file_bytes[5])) | (std::size_t(uint8_t(file_bytes[6])) << 8);
    return n == kMapMemorySize;
}

}  // namespace zorp
