// Map image loader.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "pc/graphics.h"
#include "pc/pc.h"

// Feeds arbitrary bytes to the map loader in graphics mode; the static Pc carries over between
// runs.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static zorp::Pc pc;
    zorp::set_graphics_mode(pc);
    zorp::load_map_image(pc, std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
