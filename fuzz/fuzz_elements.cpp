// Element file reader: arbitrary bytes as ZORP.TLE, then one evaluation of
// every satellite read, as real-time tracking would do.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "data/catalogue.h"
#include "model/model.h"
#include "platform/errors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zorp;
    static Catalogue cat;
    try {
        const auto r = read_elements_text(cat, std::string_view(reinterpret_cast<const char*>(data), size),
                                          "ZORP.TLE");
        cat.sat_count = r.count;
    } catch (const FatalError&) {
        return 0;
    }
    Model m;
    StationGeometry g;
    derive_station_geometry(g, 348.42f, 48.15f, 520);
    for (int sat = 1; sat <= cat.sat_count; ++sat) {
        m.day_number = cat.epoch_day[sat] + 1.5;
        update_orbit_state(m, cat, sat);
        compute_observation(m, cat, g, sat);
        (void)doppler_hz(m, cat, sat);
    }
    return 0;
}
