// Answer splitting: the first byte chooses one to three item kinds, the rest
// is the typed line.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "pc/input.h"

// Traps if an accepted line gives the wrong number of values or an Int16 outside 16 bits;
// leading_number is run for crashes alone.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zorp;
    if (size == 0) return 0;
    const uint8_t sel = data[0];
    const size_t count = 1 + sel % 3;
    ItemKind kinds[3];
    // Two bits per item, from bit 2 up: sel 28 gives count 2 and kinds 3 and 1.
    for (size_t i = 0; i < count; ++i) kinds[i] = ItemKind((sel >> (2 + 2 * i)) & 3);
    std::vector<AskValue> out;
    const std::string_view line(reinterpret_cast<const char*>(data + 1), size - 1);
    if (split_answer(line, kinds, count, out)) {
        if (out.size() != count) __builtin_trap();
        for (size_t i = 0; i < count; ++i) {
            if (kinds[i] == ItemKind::Int16 && (out[i].number < -32768 || out[i].number > 32767))
                __builtin_trap();
        }
    }
    (void)leading_number(line);
    (void)leading_number(line, false);
    return 0;
}
