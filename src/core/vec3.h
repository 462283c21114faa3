// A vector of three doubles (km or km/s).
#pragma once

namespace zorp {

struct Vec3 {
    double x = 0, y = 0, z = 0;
};

}  // namespace zorp
