// Station file reader, and the file written back from what was read.
#include <cstddef>
#include <cstdint>
#include <string>

#include "data/station.h"
#include "platform/errors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zorp;
    Station st;
    std::string warnings;
    try {
        parse_station_text(st, std::string_view(reinterpret_cast<const char*>(data), size), "ZORPGRND.DAT",
                           warnings);
    } catch (const FatalError&) {
        return 0;
    }
    // The numbers are saved as printed (7 significant digits), so a record
    // read back from a saved file must save to the very same bytes again.
    Station back;
    std::string w2;
    const std::string text = station_file_text(st);
    parse_station_text(back, text, "ZORPGRND.DAT", w2);
    if (back.height_m != st.height_m || station_file_text(back) != text) __builtin_trap();
    return 0;
}
