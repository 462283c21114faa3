// Element file reader: arbitrary bytes as ZORP.TLE, then one evaluation of
// every satellite read, as real-time tracking would do.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/classic_clock.h"
#include "core/propagator.h"
#include "formats/classic_elements.h"
#include "formats/errors.h"

// Runs each set read through both model kinds, a day and a half after its epoch, for the view,
// range rate, Doppler shift and look angles. The results are dropped, so a finding is a crash, a
// sanitizer report or an escaped exception.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zorp;
    ClassicElementFile file;
    try {
        file = read_elements_text(std::string_view(reinterpret_cast<const char*>(data), size),
                                  "ZORP.TLE");
    } catch (const FatalError&) {
        // A FatalError is the reader refusing the input, a normal end; any other exception escapes
        // and counts as a finding.
        return 0;
    }
    Station st;
    st.west_longitude = 348.42f;
    st.latitude = 48.15f;
    st.height_m = 520;
    const ClassicStation site = make_classic_station(st);
    for (const ElementSet& set : file.sets) {
        for (const ModelKind kind : {ModelKind::Classic, ModelKind::Sgp4}) {
            const auto model = make_propagator(kind, set);
            const double day = set.classic.epoch_day + 1.5;
            (void)ClassicClock(*model).view(day, site);
            (void)doppler_shift_hz(145 * 1e6, ClassicClock(*model).range_rate(day, site), light_speed);
            (void)model->look(ClassicClock(*model).time_of_day_number(day), site.modern);
        }
    }
    return 0;
}
