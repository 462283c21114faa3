// Station file reader, and the file written back from what was read.
#include <cstddef>
#include <cstdint>
#include <cmath>
#include <string>

#include "formats/station_file.h"
#include "formats/errors.h"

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
    // The numbers are saved as printed (7 significant digits): read back, a
    // record keeps its texts and height and its other numbers to 7 digits.
    Station back;
    std::string w2;
    const std::string text = station_file_text(st);
    parse_station_text(back, text, "ZORPGRND.DAT", w2);
    const auto close = [](float a, float b) { return std::fabs(double(a) - double(b)) <= 1e-6 * std::fabs(double(a)); };
    if (back.station_id != st.station_id || back.station_location != st.station_location ||
        back.height_m != st.height_m || !close(st.west_longitude, back.west_longitude) ||
        !close(st.latitude, back.latitude) || !close(st.utc_correction, back.utc_correction) || !w2.empty())
        __builtin_trap();
    return 0;
}
