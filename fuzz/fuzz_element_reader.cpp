// Element file reader of the new code: arbitrary bytes as an element file of
// any format. Besides the sanitizers, every set read must be a usable one and
// every problem must name the file.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "formats/element_reader.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zorp;
    const std::string_view content(reinterpret_cast<const char*>(data), size);
    const ElementFileResult r = read_element_text(content, "FUZZ");
    const ElementFormat detected = detect_element_format(content);
    check(r.format == detected || (r.format == ElementFormat::Unknown && detected == ElementFormat::Lines));
    if (r.format == ElementFormat::Empty) check(r.sets.empty() && r.errors.empty() && r.warnings.empty());
    if (r.format == ElementFormat::Unknown) check(r.sets.empty() && r.errors.size() == 1);
    for (const ElementSet& e : r.sets) {
        check(e.has_full_elements && !e.name.empty() && e.catalog_number >= 0);
        check(e.mean_motion > 0 && std::isfinite(e.mean_motion));
        check(e.eccentricity >= 0 && e.eccentricity < 1);
        check(e.epoch_day >= 0 && e.epoch_day < 367);
        check(std::isfinite(e.inclination) && std::isfinite(e.raan) && std::isfinite(e.arg_perigee) &&
              std::isfinite(e.mean_anomaly) && std::isfinite(e.bstar) && std::isfinite(e.mean_motion_dot) &&
              std::isfinite(e.mean_motion_ddot));
        check(e.classic.epoch_year >= 0 && e.classic.epoch_year <= 99 && e.classic.epoch_day == e.epoch_day);
    }
    for (const auto* list : {&r.warnings, &r.errors})
        for (const ElementProblem& p : *list) {
            check(p.file == "FUZZ" && !p.reason.empty() && p.line >= 0);
            check(p.text().rfind("FUZZ", 0) == 0);
        }
    return 0;
}
