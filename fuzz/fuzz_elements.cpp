// Element file reader: arbitrary bytes as ZORP.TLE, then one evaluation of
// every satellite read, as real-time tracking would do.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/prediction_steps.h"
#include "core/propagator.h"
#include "formats/classic_elements.h"
#include "formats/errors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zorp;
    ClassicElementFile file;
    try {
        file = read_elements_text(std::string_view(reinterpret_cast<const char*>(data), size),
                                  "ZORP.TLE");
    } catch (const FatalError&) {
        return 0;
    }
    const StationGeometry g = derive_station_geometry(348.42f, 48.15f, 520);
    for (const ElementSet& set : file.sets) {
        const ClassicPropagator model(set.classic);
        const double day = set.classic.epoch_day + 1.5;
        const SatState s = model.state(day);
        const LookAngles la = look_angles(s.earth_fixed_km, s.radius_km, g);
        (void)la;
        (void)doppler_hz(145, range_rate_at(model, g, day));
    }
    return 0;
}
