// Inline sine, cosine, arc tangent and reduction by 2pi for the orbit model
// and the observation geometry: polynomials in plain double arithmetic (the
// same results on every machine), a few units in the last place from the
// library's, without its calls. docs/numerics.md gives their derivations
// and error bounds.
//
// Built with ZORP_LIBM_TRIG defined (the CMake option of that name), the
// same functions are the C library's, and everything declared here and in
// core/sgp4.h lives in the inline namespace zorp::libm_trig, so that the
// two builds of the model can be linked into one program side by side.
#pragma once
#include <cmath>
#include <cstdint>

#include "core/pi.h"

#ifdef ZORP_LIBM_TRIG
#define ZORP_TRIG_NAMESPACE_BEGIN inline namespace libm_trig {
#define ZORP_TRIG_NAMESPACE_END }
#else
#define ZORP_TRIG_NAMESPACE_BEGIN
#define ZORP_TRIG_NAMESPACE_END
#endif

namespace zorp {
ZORP_TRIG_NAMESPACE_BEGIN

#ifdef ZORP_LIBM_TRIG
inline constexpr bool kLibmTrig = true;
#else
inline constexpr bool kLibmTrig = false;
#endif

// sin and cos of k pi/2 + r, |r| <= pi/4 (only k mod 4 counts): Chebyshev
// fits on |r| <= pi/4 (docs/numerics.md: inline trigonometry).
inline void sin_cos_quadrant(double r, int64_t k, double& s, double& c) {
    double sr, cr;
    if constexpr (kLibmTrig) {
        sr = std::sin(r);
        cr = std::cos(r);
    } else {
        const double z = r * r;
        sr = r + r * z *
                     (-0.16666666666666666 +
                      z * (0.008333333333330948 +
                           z * (-0.00019841269836758574 +
                                z * (2.755731610255244e-06 +
                                     z * (-2.5051131845003624e-08 + z * 1.5918129294866608e-10)))));
        cr = 1.0 - 0.5 * z +
             z * z *
                 (0.041666666666666664 +
                  z * (-0.0013888888888887398 +
                       z * (2.480158729876569e-05 +
                            z * (-2.7557317271729793e-07 + z * (2.08761462684032e-09 + z * -1.1382632425521717e-11)))));
    }
    switch (k & 3) {
        case 0: s = sr; c = cr; break;
        case 1: s = cr; c = -sr; break;
        case 2: s = -sr; c = -cr; break;
        default: s = -cr; c = sr; break;
    }
}

// sin and cos of an angle at once: within 2e-16 of the true values
// (absolute; up to about 2 units in the last place where the library's are
// within one half), for |x| below 1e6 rad; beyond, the library's.
inline void fast_sin_cos(double x, double& s, double& c) {
    if (kLibmTrig || !(std::fabs(x) < 1.0e6)) {
        s = std::sin(x);
        c = std::cos(x);
        return;
    }
    // x = k pi/2 + r, |r| <= pi/4; k times each of the first two parts of pi/2 is exact.
    constexpr double kP1 = 1.5707963267341256, kP2 = 6.077100506303966e-11, kP3 = 2.0222662487959506e-21;
    constexpr double kRound = 6755399441055744.0;  // 1.5 * 2^52: adding it rounds to an integer
    const double k = (x * 0.6366197723675814 + kRound) - kRound;
    const double r = ((x - k * kP1) - k * kP2) - k * kP3;
    sin_cos_quadrant(r, static_cast<int64_t>(k), s, c);
}

// std::fmod(x, 2pi) (2pi the double nearest it), exactly, without the
// library call below 4e8 rad (docs/numerics.md: reduction by 2pi).
inline double fmod_2pi(double x) {
    constexpr double kTwoPi = 6.283185307179586;
    constexpr double kTwoPiHead = 6.28318524360656738281;  // 2pi to 26 bits
    constexpr double kTwoPiTail = kTwoPi - kTwoPiHead;
    const double ax = std::fabs(x);
    if (ax < kTwoPi) return x;
    if (kLibmTrig || !(ax < 4.0e8)) return std::fmod(x, kTwoPi);  // k below 2^26 keeps k * head and k * tail exact
    // The quotient by a multiply; a remainder outside 0..2pi puts k right.
    double k = double(int64_t(ax * (1.0 / kTwoPi)));
    double r = (ax - k * kTwoPiHead) - k * kTwoPiTail;
    if (r < 0.0) {
        k -= 1.0;
        r = (ax - k * kTwoPiHead) - k * kTwoPiTail;
    } else if (r >= kTwoPi) {
        k += 1.0;
        r = (ax - k * kTwoPiHead) - k * kTwoPiTail;
    }
    return x < 0.0 ? -r : r;
}

// atan(z) for |z| <= tan(pi/8), within 2.3e-18 of a true value's rounding:
// z + z^3 P(z^2), P's eleven terms in pairs (docs/numerics.md).
inline double atan_small(double z) {
    const double w = z * z;
    const double w2 = w * w;
    const double w4 = w2 * w2;
    const double w8 = w4 * w4;
    const double p01 = -0.3333333333333333 + w * 0.1999999999999552;
    const double p23 = -0.14285714284666542 + w * 0.11111111015256361;
    const double p45 = -0.09090904578123903 + w * 0.07692183190826087;
    const double p67 = -0.06664511447381948 + w * 0.0585814891280221;
    const double p89 = -0.0508544973794026 + w * 0.03923165829558719;
    const double p = ((p01 + w2 * p23) + w4 * (p45 + w2 * p67)) + w8 * (p89 + w2 * -0.01917688711906226);
    return z + (z * w) * p;
}

// The angle of the point (x, y) from the x axis, -pi..pi, as std::atan2(y, x)
// (within 7e-16 rad) but 0 at the origin and +pi on the negative x axis
// whatever the sign of a zero y: the point folded into 0..pi/8, one
// division and atan_small (docs/numerics.md: the arc tangent).
inline double fast_atan2(double y, double x) {
    constexpr double kTanPi8 = 0.41421356237309503;
    if constexpr (kLibmTrig) {
        if (y == 0.0) return x < 0.0 ? pi : 0.0;
        return std::atan2(y, x);
    }
    const double ax = std::fabs(x), ay = std::fabs(y);
    const bool steep = ay > ax;
    double a = steep ? ay : ax;
    double b = steep ? ax : ay;
    if (a == 0.0) return 0.0;
    double base = 0.0;
    if (b > kTanPi8 * a) {
        const double sum = a + b;
        b = b - a;
        a = sum;
        base = pi / 4.0;
    }
    double angle = base + atan_small(b / a);
    if (steep) angle = pi / 2.0 - angle;
    if (x < 0.0) angle = pi - angle;
    return y < 0.0 ? -angle : angle;
}

ZORP_TRIG_NAMESPACE_END
}  // namespace zorp
