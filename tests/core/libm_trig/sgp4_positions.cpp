// The SGP4 model built with the C library's trigonometry (ZORP_LIBM_TRIG):
// the states of the verification cases, for the test that sets them beside
// the inline trigonometry's (tests/core/sgp4_libm_trig_test.cpp).
//
// Usage: sgp4_libm_positions SGP4-VER.TLE (tests/core/fixtures/)
// Prints one line per case and time: catalogue number, minutes, error code,
// position (km) and velocity (km/s), the numbers as C hexadecimal floats.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/sgp4.h"
#include "formats/tle.h"

static_assert(zorp::kLibmTrig, "this program is built with ZORP_LIBM_TRIG");

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: sgp4_libm_positions SGP4-VER.TLE\n");
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::fprintf(stderr, "sgp4_libm_positions: cannot read %s\n", argv[1]);
        return 1;
    }
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
        if (lines[i].rfind("1 ", 0) != 0 || lines[i + 1].rfind("2 ", 0) != 0) continue;
        zorp::ElementSet e;
        if (!zorp::parse_tle_lines(lines[i].substr(0, 69), lines[i + 1].substr(0, 69), e).ok) {
            std::fprintf(stderr, "sgp4_libm_positions: unreadable set at line %zu\n", i + 1);
            return 1;
        }
        double start = 0, stop = 0, step = 0;
        std::istringstream(lines[i + 1].substr(69)) >> start >> stop >> step;
        const zorp::Sgp4Model m(e);
        for (double t = start; t <= stop + 1e-9 && step > 0; t += step) {
            const zorp::Sgp4Result r = m.propagate(t);
            std::printf("%d %a %d %a %a %a %a %a %a\n", e.catalog_number, t, int(r.error), r.position_km.x,
                        r.position_km.y, r.position_km.z, r.velocity_km_s.x, r.velocity_km_s.y, r.velocity_km_s.z);
        }
        ++i;
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
