// Synthetic passes for the link tests: the azimuth runs evenly from az0 by
// `span` degrees (negative: westward) over `duration` seconds, the
// elevation rises as a half sine to el_max.
#pragma once
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "link/pointing.h"

namespace zorp::link::test {

inline double norm360(double a) {
    double r = std::fmod(a, 360.0);
    return r < 0 ? r + 360 : r;
}

// Angle between two azimuths round the circle.
inline double az_apart(double a, double b) {
    const double d = std::fabs(norm360(a) - norm360(b));
    return std::min(d, 360 - d);
}

struct SyntheticPass {
    double az0 = 0;
    double span = 0;
    double el_max = 0;
    double duration = 600;
    double start = 0;  // tracking clock at the rise

    double az(double t) const {
        const double a = std::fmod(az0 + span * ((t - start) / duration), 360.0);
        return a < 0 ? a + 360 : a;
    }
    double el(double t) const { return el_max * std::sin(std::numbers::pi * ((t - start) / duration)); }
    double set() const { return start + duration; }

    // Samples every `step` seconds from the rise to the set (both included).
    std::vector<PassSample> track(double step) const {
        std::vector<PassSample> out;
        for (double t = start;; t += step) {
            if (t > set()) t = set();
            out.push_back({t, az(t), std::max(0.0, el(t))});
            if (t == set()) break;
        }
        return out;
    }
};

}  // namespace zorp::link::test
