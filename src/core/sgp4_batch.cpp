// The near-earth SGP4 model in vector lanes. Highway compiles the part
// between HWY_BEFORE_NAMESPACE and HWY_AFTER_NAMESPACE once for every
// instruction set (this file includes itself through foreach_target.h); the
// rest, built once, picks one at run time.
//
// The lanes follow Sgp4Model::propagate_model<false> operation for
// operation: every product, sum and quotient in the order the scalar text
// writes it (-ffp-contract=off keeps them apart), the same polynomials for
// sine and cosine (fast_trig.h), the same branches as masks. Where the
// scalar model takes a branch that is not mirrored here (an error, an
// angle beyond the polynomials' range, the argument of latitude's arc
// tangent) the lane is marked, and the scalar model gives that state.
#include "core/sgp4_batch.h"

#include "core/pi.h"
#include "core/propagator.h"
#include "core/wgs72.h"

#include <algorithm>
#include <cmath>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "core/sgp4_batch.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>

#ifndef ZORP_SGP4_BATCH_SHARED
#define ZORP_SGP4_BATCH_SHARED

namespace zorp {
namespace batch {

// The near-earth terms of the sets, in groups of kMaxLanes lanes: term f
// of lane i is terms[(i / kMaxLanes) * kMaxLanes * kTermCount + f * kMaxLanes
// + i % kMaxLanes], so that the kernel reads each step's terms from one
// stretch of memory (or one set's terms, broadcast to every lane).
enum Term : int {
    kMo, kMdot, kArgpo, kArgpdot, kNodeo, kNodedot, kNodecf,
    kCc1, kBstarCc4, kBstarCc5, kT2cof, kOmgcof, kXmcof, kEta, kDelmo, kSinmao,
    kD2, kD3, kD4, kT3cof, kT4cof, kT5cof,
    kNo, kEcco, kInclo, kANo, kSinInclo, kCosInclo,
    kAycof, kXlcof, kCon41, kX1mth2, kX7thm1,
    kFullDrag,  // 1: the drag terms of a perigee at 220 km or more; 0: the simple ones
    kTermCount
};

// The lanes one call of the kernel takes (a whole number of the kernel's
// steps on every instruction set: two vectors, AVX-512's holding 8 doubles).
constexpr size_t kBlock = 64;
constexpr size_t kMaxLanes = 16;  // two vectors at a time

// The rows the kernel writes (a lane's state, then 1 where the lane goes to
// the scalar model), kBlock lanes each, kRowStride apart.
constexpr size_t kRowStride = kBlock + 5;
enum Row : int { kRx, kRy, kRz, kVx, kVy, kVz, kFx, kFy, kFz, kFvx, kFvy, kFvz, kScalar, kRowCount };

struct KernelIo {
    const double* terms = nullptr;
    bool broadcast = false;          // one set's terms (kTermCount) for every lane
    const double* minutes = nullptr;  // since the epoch, a lane each
    // The sidereal angle's sine and cosine (nullptr: no Earth-fixed state);
    // one for every lane when sidereal_stride is 0.
    const double* sidereal_sin = nullptr;
    const double* sidereal_cos = nullptr;
    size_t sidereal_stride = 0;
    // Or the angle formed in the lanes, as gmst_iau82(UtcTime) forms it
    // (nullptr: not so): a lane's SiderealDay, its days from J2000 and its
    // microseconds into the day (a double holds them exactly).
    const double* sidereal_days = nullptr;
    const double* sidereal_rest_us = nullptr;
    size_t lanes = 0;      // a multiple of kMaxLanes, at most kBlock
    double* out = nullptr;  // kRowCount rows of kRowStride
};

// WGS-72 and the model's constants (core/wgs72.h), formed as sgp4.cpp forms them.
constexpr double kPi = pi;
constexpr double kTwoPi = two_pi;
constexpr double kEarthRadius = wgs72::radius_km;
constexpr double kMu = wgs72::mu_km3_s2;
constexpr double kJ2 = wgs72::j2;
const double kXke = 60.0 / std::sqrt(kEarthRadius * kEarthRadius * kEarthRadius / kMu);
const double kInvXke = 1.0 / kXke;
const double kVkmPerSec = kEarthRadius * kXke / 60.0;
constexpr double kMaxMinutes = 1.0e8;

}  // namespace batch
}  // namespace zorp

#endif  // ZORP_SGP4_BATCH_SHARED

HWY_BEFORE_NAMESPACE();
namespace zorp {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;
using namespace batch;

#if HWY_TARGET == HWY_SCALAR || HWY_TARGET == HWY_EMU128

// No vector unit that fits: every lane goes to the scalar model.
void PropagateBlock(const KernelIo& io) {
    for (size_t i = 0; i < io.lanes; ++i) io.out[kScalar * kRowStride + i] = 1.0;
}

#else

using D = hn::ScalableTag<double>;
using V1 = hn::Vec<D>;
using M1 = hn::Mask<D>;
using DI = hn::RebindToSigned<D>;

// Two vectors go through the model side by side: its chain of operations is
// long, and one vector alone leaves most of the processor waiting on it.
constexpr int kParts = 2;
struct V {
    V1 v[kParts];
};
struct M {
    M1 m[kParts];
};

#define ZORP_EACH(expr)                        \
    do {                                       \
        for (int p = 0; p < kParts; ++p) expr; \
    } while (0)

HWY_INLINE V operator+(const V& a, const V& b) { V r; ZORP_EACH(r.v[p] = a.v[p] + b.v[p]); return r; }
HWY_INLINE V operator-(const V& a, const V& b) { V r; ZORP_EACH(r.v[p] = a.v[p] - b.v[p]); return r; }
HWY_INLINE V operator*(const V& a, const V& b) { V r; ZORP_EACH(r.v[p] = a.v[p] * b.v[p]); return r; }
HWY_INLINE V operator/(const V& a, const V& b) { V r; ZORP_EACH(r.v[p] = a.v[p] / b.v[p]); return r; }
HWY_INLINE V K(double x) { V r; ZORP_EACH(r.v[p] = hn::Set(D(), x)); return r; }
HWY_INLINE V Abs(const V& a) { V r; ZORP_EACH(r.v[p] = hn::Abs(a.v[p])); return r; }
HWY_INLINE V Neg(const V& a) { V r; ZORP_EACH(r.v[p] = hn::Neg(a.v[p])); return r; }
HWY_INLINE V Sqrt(const V& a) { V r; ZORP_EACH(r.v[p] = hn::Sqrt(a.v[p])); return r; }
HWY_INLINE V Trunc(const V& a) { V r; ZORP_EACH(r.v[p] = hn::Trunc(a.v[p])); return r; }
HWY_INLINE V Sel(const M& m, const V& a, const V& b) { V r; ZORP_EACH(r.v[p] = hn::IfThenElse(m.m[p], a.v[p], b.v[p])); return r; }
HWY_INLINE V ZeroIf(const M& m, const V& a) { V r; ZORP_EACH(r.v[p] = hn::IfThenZeroElse(m.m[p], a.v[p])); return r; }
HWY_INLINE M Lt(const V& a, const V& b) { M r; ZORP_EACH(r.m[p] = hn::Lt(a.v[p], b.v[p])); return r; }
HWY_INLINE M Le(const V& a, const V& b) { M r; ZORP_EACH(r.m[p] = hn::Le(a.v[p], b.v[p])); return r; }
HWY_INLINE M Gt(const V& a, const V& b) { M r; ZORP_EACH(r.m[p] = hn::Gt(a.v[p], b.v[p])); return r; }
HWY_INLINE M Ge(const V& a, const V& b) { M r; ZORP_EACH(r.m[p] = hn::Ge(a.v[p], b.v[p])); return r; }
HWY_INLINE M Ne(const V& a, const V& b) { M r; ZORP_EACH(r.m[p] = hn::Ne(a.v[p], b.v[p])); return r; }
HWY_INLINE M IsFinite(const V& a) { M r; ZORP_EACH(r.m[p] = hn::IsFinite(a.v[p])); return r; }
HWY_INLINE M Or(const M& a, const M& b) { M r; ZORP_EACH(r.m[p] = hn::Or(a.m[p], b.m[p])); return r; }
HWY_INLINE M And(const M& a, const M& b) { M r; ZORP_EACH(r.m[p] = hn::And(a.m[p], b.m[p])); return r; }
// Not a, and b.
HWY_INLINE M AndNot(const M& a, const M& b) { M r; ZORP_EACH(r.m[p] = hn::AndNot(a.m[p], b.m[p])); return r; }
HWY_INLINE M Not(const M& a) { M r; ZORP_EACH(r.m[p] = hn::Not(a.m[p])); return r; }
HWY_INLINE M NoLanes() { M r; ZORP_EACH(r.m[p] = hn::FirstN(D(), 0)); return r; }
HWY_INLINE bool AllFalse(const M& a) {
    bool r = true;
    ZORP_EACH(r = r && hn::AllFalse(D(), a.m[p]));
    return r;
}
HWY_INLINE bool AllTrue(const M& a) {
    bool r = true;
    ZORP_EACH(r = r && hn::AllTrue(D(), a.m[p]));
    return r;
}
HWY_INLINE V Load(const double* at) { V r; ZORP_EACH(r.v[p] = hn::LoadU(D(), at + p * hn::Lanes(D()))); return r; }
HWY_INLINE void Store(const V& a, double* at) { ZORP_EACH(hn::StoreU(a.v[p], D(), at + p * hn::Lanes(D()))); }

struct SC {
    V s, c;
};

// sin and cos of (a + d) from those of a (and complex products).
HWY_INLINE SC Rotate(const SC& a, const SC& d) { return {a.s * d.c + a.c * d.s, a.c * d.c - a.s * d.s}; }

HWY_INLINE SC Select(const M& m, const SC& yes, const SC& no) { return {Sel(m, yes.s, no.s), Sel(m, yes.c, no.c)}; }

// sin_cos_quadrant: the bits of q hold k mod 4 in their lowest two.
HWY_INLINE SC SinCosQuadrant(V r, V q) {
    const D d;
    const DI di;
    const V z = r * r;
    const V sr =
        r + r * z *
                (K(-0.16666666666666666) +
                 z * (K(0.008333333333330948) +
                      z * (K(-0.00019841269836758574) +
                           z * (K(2.755731610255244e-06) + z * (K(-2.5051131845003624e-08) + z * K(1.5918129294866608e-10))))));
    const V cr =
        K(1.0) - K(0.5) * z +
        z * z *
            (K(0.041666666666666664) +
             z * (K(-0.0013888888888887398) +
                  z * (K(2.480158729876569e-05) +
                       z * (K(-2.7557317271729793e-07) + z * (K(2.08761462684032e-09) + z * K(-1.1382632425521717e-11))))));
    // k mod 4 = 1, 3: swapped; 2, 3: the sine negated; 1, 2: the cosine.
    // The negations flip the sign bit, as the scalar minus does: bit 1 of k
    // moved to the sign for the sine, bits 0 and 1 differing for the cosine.
    V s, c;
    ZORP_EACH({
        const auto bits = hn::BitCast(di, q.v[p]);
        const auto sign = hn::Set(di, int64_t(uint64_t(1) << 63));
        const auto swap = hn::RebindMask(d, hn::TestBit(bits, hn::Set(di, 1)));
        const auto high = hn::ShiftLeft<62>(bits);  // bit 1 at the sign, bit 0 below it
        const auto sign_s = hn::BitCast(d, hn::And(high, sign));
        const auto sign_c = hn::BitCast(d, hn::And(hn::Xor(high, hn::ShiftLeft<1>(high)), sign));
        s.v[p] = hn::Xor(hn::IfThenElse(swap, cr.v[p], sr.v[p]), sign_s);
        c.v[p] = hn::Xor(hn::IfThenElse(swap, sr.v[p], cr.v[p]), sign_c);
    });
    return {s, c};
}

// fast_sin_cos; lanes beyond its polynomial range (|x| of 1e6 or more, or
// not a number) are marked in `scalar`.
HWY_INLINE SC SinCosOf(V x, M& scalar) {
    // (A lane that is not a number stays one to the end, where it is marked.)
    scalar = Or(scalar, Ge(Abs(x), K(1.0e6)));
    constexpr double kP1 = 1.5707963267341256, kP2 = 6.077100506303966e-11, kP3 = 2.0222662487959506e-21;
    const V round = K(6755399441055744.0);
    // x / (pi/2) rounded to a whole k, which the low bits of the sum hold.
    const V shifted = x * K(0.6366197723675814) + round;
    const V k = shifted - round;
    const V r = ((x - k * K(kP1)) - k * K(kP2)) - k * K(kP3);
    return SinCosQuadrant(r, shifted);
}

// The sine and cosine of the sidereal angle, from the days from J2000 and
// the microseconds into the UTC day (SiderealDay): sidereal_at of
// observe.cpp operation for operation, its turns as gmst_iau82_seconds and
// the day's fraction give them, the sine and cosine from the quarter turns
// (whose low bits, in the sum with 1.5 * 2^52, hold the quadrant as the
// scalar integer's do, below zero as well).
HWY_INLINE SC SiderealSinCos(V days_j2000, V rest_us) {
    const V t = days_j2000 * K(1.0 / 36525.0);
    const V seconds = K(67310.54841) + t * (K(8640184.812866) + t * (K(0.093104) - K(6.2e-6) * t));
    const V turns = (K(0.5) + rest_us * K(1.0 / double(kMicrosPerDay))) + seconds * K(1.0 / 86400.0);
    const V round = K(6755399441055744.0);
    const V shifted = K(4.0) * turns + round;
    const V q = shifted - round;
    return SinCosQuadrant((K(4.0) * turns - q) * K(kPi / 2.0), shifted);
}

// The same out of line, for the branches that few lanes take: the code the
// most take stays short.
HWY_NOINLINE SC SinCosOfAside(V x, M& scalar) { return SinCosOf(x, scalar); }

// fmod_2pi; beyond 4e8 rad the lane is marked.
HWY_INLINE V Fmod2Pi(V x, M& scalar) {
    constexpr double kTwoPiHead = 6.28318524360656738281;
    constexpr double kTwoPiTail = kTwoPi - kTwoPiHead;
    const V ax = Abs(x);
    const M whole = Lt(ax, K(kTwoPi));
    if (AllTrue(whole)) return x;
    scalar = Or(scalar, Ge(ax, K(4.0e8)));
    V k = Trunc(ax * K(1.0 / kTwoPi));
    V r = (ax - k * K(kTwoPiHead)) - k * K(kTwoPiTail);
    const M low = Lt(r, K(0.0));
    const M high = Ge(r, K(kTwoPi));
    const M off = Or(low, high);
    if (!AllFalse(off)) {
        k = Sel(low, k - K(1.0), Sel(high, k + K(1.0), k));
        r = Sel(off, (ax - k * K(kTwoPiHead)) - k * K(kTwoPiTail), r);
    }
    r = Sel(Lt(x, K(0.0)), Neg(r), r);
    return Sel(whole, x, r);
}

// small_sincos: its three ranges are the one series with the terms beyond
// each range's set to zero (a zero added or taken away changes nothing);
// where every lane is in the first or second range the terms beyond it are
// left out altogether.
HWY_INLINE SC SmallSinCos(V d) {
    const V d2 = d * d;
    const V d4 = d2 * d2;
    const V ad = Abs(d);
    const M r1 = Lt(ad, K(2.0e-4));
    const V lead_c = K(1.0) - K(0.5) * d2;
    const V d3 = d * d2;
    if (AllTrue(r1)) return {d + d3 * K(-1.0 / 6.0), lead_c + d4 * K(1.0 / 24.0)};
    const M r2 = Lt(ad, K(6.0e-3));
    const V c2 = K(1.0 / 24.0) - ZeroIf(r1, d2 * K(1.0 / 720.0));
    if (AllTrue(r2)) return {d + d3 * (K(-1.0 / 6.0) + ZeroIf(r1, d2 * K(1.0 / 120.0))), lead_c + d4 * c2};
    const V s3 = d2 * (K(-1.0 / 5040.0) + d2 * K(1.0 / 362880.0));
    const V s2 = d2 * (K(1.0 / 120.0) + ZeroIf(r2, s3));
    const V s = d + d3 * (K(-1.0 / 6.0) + ZeroIf(r1, s2));
    const V c3 = d4 * (K(1.0 / 40320.0) - d2 * K(1.0 / 3628800.0));
    const V c = lead_c + d4 * (c2 + ZeroIf(r2, c3));
    return {s, c};
}

HWY_INLINE M SmallAngle(V d) { return Le(Abs(d), K(0.12)); }

// sincos_near: by rotation where d is small, else from the angle.
HWY_INLINE SC SinCosNear(const SC& base, V d, V angle, M& scalar) {
    const M small = SmallAngle(d);
    SC r = Rotate(base, SmallSinCos(d));
    if (!AllTrue(small)) {
        M far = NoLanes();
        const SC full = SinCosOfAside(angle, far);
        scalar = Or(scalar, AndNot(small, far));
        r = Select(small, r, full);
    }
    return r;
}

template <bool kBroadcast>
HWY_INLINE void Run(const KernelIo& io) {
    const size_t n = hn::Lanes(D()) * kParts;
    for (size_t i = 0; i < io.lanes; i += n) {
        const auto c = [&](Term f) {
            if constexpr (kBroadcast)
                return K(io.terms[f]);
            else
                return Load(io.terms + (i / kMaxLanes) * (kMaxLanes * kTermCount) + size_t(f) * kMaxLanes +
                            i % kMaxLanes);
        };
        const V t = Load(io.minutes + i);
        M scalar = Gt(Abs(t), K(kMaxMinutes));

        // --- secular gravity and atmospheric drag
        const V t2 = t * t;
        const V xmdf = c(kMo) + c(kMdot) * t;
        const V argpdf = c(kArgpo) + c(kArgpdot) * t;
        const V nodedf = c(kNodeo) + c(kNodedot) * t;
        V argpm = argpdf;
        V mm = xmdf;
        V nodem = nodedf + c(kNodecf) * t2;
        const SC mm_sc = SinCosOf(xmdf, scalar);
        SC argp_sc = SinCosOf(argpdf, scalar);
        const V nodem_secular = nodem;  // its sine and cosine are made where they are used
        V tempa = K(1.0) - c(kCc1) * t;
        V tempe = c(kBstarCc4) * t;
        V drag_e = K(0.0);
        V templ = c(kT2cof) * t2;
        const SC lon_sc = Rotate(mm_sc, argp_sc);
        const M full_drag = Ne(c(kFullDrag), K(0.0));
        if (!AllFalse(full_drag)) {
            const V bstar_cc5 = c(kBstarCc5);
            const V delomg = c(kOmgcof) * t;
            const V delmtemp = K(1.0) + c(kEta) * mm_sc.c;
            const V delm = c(kXmcof) * (delmtemp * delmtemp * delmtemp - c(kDelmo));
            const V temp = delomg + delm;
            const V mm_f = xmdf + temp;
            const V argpm_f = argpdf - temp;
            const M small = SmallAngle(temp);
            const SC ds = SmallSinCos(temp);
            V drag_f = (bstar_cc5 * mm_sc.s) * ds.c + (bstar_cc5 * mm_sc.c) * ds.s;
            SC argp_f = Rotate(argp_sc, SC{Neg(ds.s), ds.c});
            if (!AllTrue(Or(small, Not(full_drag)))) {
                M far = NoLanes();
                const SC ms = SinCosOfAside(mm_f, far);
                const SC as = SinCosOfAside(argpm_f, far);
                scalar = Or(scalar, AndNot(small, And(full_drag, far)));
                drag_f = Sel(small, drag_f, bstar_cc5 * ms.s);
                argp_f = Select(small, argp_f, as);
            }
            const V t3 = t2 * t;
            const V t4 = t3 * t;
            const V tempa_f = tempa - c(kD2) * t2 - c(kD3) * t3 - c(kD4) * t4;
            const V tempe_f = tempe - bstar_cc5 * c(kSinmao);
            const V templ_f = templ + c(kT3cof) * t3 + t4 * (c(kT4cof) + t * c(kT5cof));
            if (AllTrue(full_drag)) {
                mm = mm_f, argpm = argpm_f, drag_e = drag_f, argp_sc = argp_f;
                tempa = tempa_f, tempe = tempe_f, templ = templ_f;
            } else {
                mm = Sel(full_drag, mm_f, mm);
                argpm = Sel(full_drag, argpm_f, argpm);
                drag_e = Sel(full_drag, drag_f, drag_e);
                argp_sc = Select(full_drag, argp_f, argp_sc);
                tempa = Sel(full_drag, tempa_f, tempa);
                tempe = Sel(full_drag, tempe_f, tempe);
                templ = Sel(full_drag, templ_f, templ);
            }
        }
        const V no = c(kNo);
        scalar = Or(scalar, Le(no, K(0.0)));
        const V am = c(kANo) * tempa * tempa;
        const V sqrt_am = Sqrt(am);
        const V inv_am = K(1.0) / am;
        const V nm = K(kXke) / (am * sqrt_am);
        V em = (c(kEcco) - tempe) - drag_e;
        scalar = Or(scalar, Or(Ge(em, K(1.0)), Lt(em, K(-0.001))));
        em = Sel(Lt(em, K(1.0e-6)), K(1.0e-6), em);
        const V dm_drag = no * templ;
        mm = mm + dm_drag;
        {
            V xlm = mm + argpm + nodem;
            nodem = Fmod2Pi(nodem, scalar);
            argpm = Fmod2Pi(argpm, scalar);
            xlm = Fmod2Pi(xlm, scalar);
            mm = Fmod2Pi(xlm - argpm - nodem, scalar);
        }

        // --- long-period periodics (the epoch inclination's terms)
        const V ep = em, argpp = argpm, nodep = nodem, mp = mm;
        const SC ip{c(kSinInclo), c(kCosInclo)};
        const V aycof = c(kAycof), xlcof = c(kXlcof), con41 = c(kCon41), x1mth2 = c(kX1mth2),
                x7thm1 = c(kX7thm1);
        const V axnl = ep * argp_sc.c;
        const V aynl_e = ep * argp_sc.s;
        const V am_e = am * (K(1.0) - ep * ep);
        V temp = K(1.0) / am_e;
        const V aynl = aynl_e + temp * aycof;
        const V dxl = temp * xlcof * axnl;
        const V xl = mp + argpp + nodep + dxl;

        // --- Kepler's equation: the three ways of the scalar model by eccentricity
        const V u = Fmod2Pi(xl - nodep, scalar);
        const V el2 = axnl * axnl + aynl * aynl;
        const M way_a = Lt(el2, K(9.0e-6));
        const M below_b = Lt(el2, K(1.0e-4));
        const M way_b = AndNot(way_a, below_b);
        const M iterate = Not(way_a);  // b and c, and what is not a number
        // The first angle: u0 = u - dxl from the perigee's longitude for a,
        // u for the others.
        const SC k0 = SinCosNear(lon_sc, Sel(way_a, dm_drag, dm_drag + dxl),
                                 Sel(way_a, u - dxl, u), scalar);
        SC ke = k0;
        V ecose = K(0.0), esine = K(0.0);
        if (!AllFalse(way_a)) {
            // Two Newton steps in d = E - u0, the second by a series.
            const V cos_d = argp_sc.c * k0.c + argp_sc.s * k0.s;
            const V sin_d = argp_sc.c * k0.s - argp_sc.s * k0.c;
            const V g0 = ep * cos_d;
            const V f0 = ep * sin_d;
            const V h1 = xlcof * axnl - aycof * k0.c;
            const V q = K(1.0) / ((K(1.0) - g0) * am_e - aycof * k0.s);
            const V inv_slope = am_e * q;
            const V d1 = (f0 * am_e + h1) * q;
            const V f = axnl * k0.s - aynl * k0.c;
            const V g = axnl * k0.c + aynl * k0.s;
            const V off = d1 * d1 * (K(0.5) * f + d1 * (g * K(1.0 / 6.0) - d1 * (f * K(1.0 / 24.0))));
            const V eps = Neg(off) * inv_slope;
            const SC s1 = SmallSinCos(d1);
            const SC sd{s1.s + eps * s1.c, s1.c - eps * s1.s};
            ke = Rotate(k0, sd);
            ecose = g * sd.c - f * sd.s;
            esine = f * sd.c + g * sd.s;
        }
        if (!AllFalse(iterate)) {
            // b: Newton's steps with the first step's slope, each turned by
            // a small rotation; c: a fresh slope in every step, the step at
            // most 0.95, the angle's sine and cosine from the angle when the
            // step is not small.
            SC kl = k0;
            V eo1 = u;
            V tem5 = K(9999.9);
            V inv_slope = K(0.0);
            M active = iterate;
            for (int ktr = 1; ktr <= 10; ++ktr) {
                active = And(active, Ge(Abs(tem5), K(1.0e-12)));
                if (AllFalse(active)) break;
                if (ktr > 1) {
                    SC next = Rotate(kl, SmallSinCos(tem5));
                    const M fresh = AndNot(Or(way_b, SmallAngle(tem5)), active);
                    if (!AllFalse(fresh)) {
                        M far = NoLanes();
                        const SC full = SinCosOfAside(eo1, far);
                        scalar = Or(scalar, And(fresh, far));
                        next = Select(fresh, full, next);
                    }
                    kl = Select(active, next, kl);
                }
                const V den = K(1.0) - kl.c * axnl - kl.s * aynl;
                if (ktr == 1 && !AllFalse(And(way_b, active))) inv_slope = K(1.0) / den;
                const V num = u - aynl * kl.c + axnl * kl.s - eo1;
                V step;
                if (AllFalse(AndNot(way_b, active))) {
                    step = num * inv_slope;
                } else {
                    step = num / den;
                    step = Sel(Ge(Abs(step), K(0.95)), Sel(Gt(step, K(0.0)), K(0.95), K(-0.95)), step);
                    if (!AllFalse(And(way_b, active))) step = Sel(way_b, num * inv_slope, step);
                }
                tem5 = Sel(active, step, tem5);
                eo1 = Sel(active, eo1 + step, eo1);
            }
            ke = Select(iterate, kl, ke);
            ecose = Sel(iterate, axnl * kl.c + aynl * kl.s, ecose);
            esine = Sel(iterate, axnl * kl.s - aynl * kl.c, esine);
        }

        // --- short-period preliminary quantities
        const V pl = am * (K(1.0) - el2);
        scalar = Or(scalar, Lt(pl, K(0.0)));
        const V one_ecose = K(1.0) - ecose;
        const V rl = am * one_ecose;
        const V a_rl = K(1.0) / one_ecose;
        const V inv_rl = a_rl * inv_am;
        const V rdotl = sqrt_am * esine * inv_rl;
        const V rvdotl = Sqrt(pl) * inv_rl;
        const V betal = Sqrt(K(1.0) - el2);
        temp = esine / (K(1.0) + betal);
        const V sinu = a_rl * (ke.s - aynl - axnl * temp);
        const V cosu = a_rl * (ke.c - axnl + aynl * temp);
        const V sin2u = (cosu + cosu) * sinu;
        const V cos2u = K(1.0) - K(2.0) * sinu * sinu;
        temp = K(1.0) / pl;
        const V temp1 = K(0.5 * kJ2) * temp;
        const V temp2 = temp1 * temp;

        // --- short-period periodics
        const V mrt = rl * (K(1.0) - K(1.5) * temp2 * betal * con41) + K(0.5) * temp1 * x1mth2 * cos2u;
        const V dsu = K(-0.25) * temp2 * x7thm1 * sin2u;
        const V dnode = K(1.5) * temp2 * ip.c * sin2u;
        const V dinc = K(1.5) * temp2 * ip.c * ip.s * cos2u;
        const V nm_xke = nm * K(kInvXke);
        const V mvt = rdotl - nm_xke * temp1 * x1mth2 * sin2u;
        const V rvdot = rvdotl + nm_xke * temp1 * (x1mth2 * cos2u + K(1.5) * con41);
        scalar = Or(scalar, Lt(mrt, K(1.0)));
        // A large periodic of the argument of latitude: the scalar model's arc tangent.
        scalar = Or(scalar, Not(SmallAngle(dsu)));
        const SC su = Rotate(SC{sinu, cosu}, SmallSinCos(dsu));
        const SC node_sc = SinCosOf(nodem_secular, scalar);
        const SC nd = SinCosNear(node_sc, dnode, nodep + dnode, scalar);
        const SC in = SinCosNear(ip, dinc, c(kInclo) + dinc, scalar);

        // --- orientation vectors
        const V xmx = Neg(nd.s) * in.c;
        const V xmy = nd.c * in.c;
        const V ux = xmx * su.s + nd.c * su.c;
        const V uy = xmy * su.s + nd.s * su.c;
        const V uz = in.s * su.s;
        const V vx = xmx * su.c - nd.c * su.s;
        const V vy = xmy * su.c - nd.s * su.s;
        const V vz = in.s * su.c;
        const V rk = mrt * K(kEarthRadius);
        const V px = rk * ux, py = rk * uy, pz = rk * uz;
        const V kv = K(kVkmPerSec);
        const V wx = (mvt * ux + rvdot * vx) * kv;
        const V wy = (mvt * uy + rvdot * vy) * kv;
        const V wz = (mvt * uz + rvdot * vz) * kv;
        scalar = Or(scalar, Not(IsFinite(((px + py) + (pz + wx)) + (wy + wz))));

        double* out = io.out + i;
        Store(px, out + kRx * kRowStride);
        Store(py, out + kRy * kRowStride);
        Store(pz, out + kRz * kRowStride);
        Store(wx, out + kVx * kRowStride);
        Store(wy, out + kVy * kRowStride);
        Store(wz, out + kVz * kRowStride);
        if (io.sidereal_sin || io.sidereal_days) {
            // rotate_to_earth_fixed of observe.cpp.
            V s, co;
            if (io.sidereal_days) {
                const SC g = SiderealSinCos(Load(io.sidereal_days + i), Load(io.sidereal_rest_us + i));
                s = g.s, co = g.c;
            } else {
                s = io.sidereal_stride ? Load(io.sidereal_sin + i) : K(*io.sidereal_sin);
                co = io.sidereal_stride ? Load(io.sidereal_cos + i) : K(*io.sidereal_cos);
            }
            const V w = K(kEarthRotationRadS);
            const V fx = co * px + s * py;
            const V fy = Neg(s) * px + co * py;
            Store(fx, out + kFx * kRowStride);
            Store(fy, out + kFy * kRowStride);
            Store(pz, out + kFz * kRowStride);
            Store(co * wx + s * wy + w * fy, out + kFvx * kRowStride);
            Store(Neg(s) * wx + co * wy - w * fx, out + kFvy * kRowStride);
            Store(wz, out + kFvz * kRowStride);
        }
        Store(Sel(scalar, K(1.0), K(0.0)), out + kScalar * kRowStride);
    }
}

void PropagateBlock(const KernelIo& io) {
    if (io.broadcast)
        Run<true>(io);
    else
        Run<false>(io);
}

#endif

const char* TargetInUse() { return hwy::TargetName(HWY_TARGET); }

}  // namespace HWY_NAMESPACE
}  // namespace zorp
HWY_AFTER_NAMESPACE();

#if HWY_ONCE

namespace zorp {

HWY_EXPORT(PropagateBlock);
HWY_EXPORT(TargetInUse);

using namespace batch;

// The one place that reads the scalar model's near-earth terms (in the
// namespace of the model's build, whose friend it is).
ZORP_TRIG_NAMESPACE_BEGIN
struct Sgp4LaneLoader {
    static void load(const Sgp4Model& m, double* terms, size_t stride) {
        const Sgp4Model::NearEarthTerms& n = m.near_earth_terms();
        const auto put = [&](Term f, double v) { terms[size_t(f) * stride] = v; };
        put(kMo, n.mo);
        put(kMdot, n.mdot);
        put(kArgpo, n.argpo);
        put(kArgpdot, n.argpdot);
        put(kNodeo, n.nodeo);
        put(kNodedot, n.nodedot);
        put(kNodecf, n.nodecf);
        put(kCc1, n.cc1);
        put(kBstarCc4, n.bstar_cc4);
        put(kBstarCc5, n.bstar_cc5);
        put(kT2cof, n.t2cof);
        put(kOmgcof, n.omgcof);
        put(kXmcof, n.xmcof);
        put(kEta, n.eta);
        put(kDelmo, n.delmo);
        put(kSinmao, n.sinmao);
        put(kD2, n.d2);
        put(kD3, n.d3);
        put(kD4, n.d4);
        put(kT3cof, n.t3cof);
        put(kT4cof, n.t4cof);
        put(kT5cof, n.t5cof);
        put(kNo, n.no);
        put(kEcco, n.ecco);
        put(kInclo, n.inclo);
        put(kANo, n.a_no);
        put(kSinInclo, n.sin_inclo);
        put(kCosInclo, n.cos_inclo);
        put(kAycof, n.aycof);
        put(kXlcof, n.xlcof);
        put(kCon41, n.con41);
        put(kX1mth2, n.x1mth2);
        put(kX7thm1, n.x7thm1);
        put(kFullDrag, n.simple_drag ? 0.0 : 1.0);
    }
    // Sgp4Model::minutes_since_epoch's two terms.
    static int64_t epoch_year_start_us(const Sgp4Model& m) { return m.epoch_year_start_us_; }
    static double epoch_minutes(const Sgp4Model& m) { return m.epoch_minutes_; }
    static double eccentricity(const Sgp4Model& m) { return m.near_earth_terms().ecco; }
};
ZORP_TRIG_NAMESPACE_END

namespace {

// The lanes mirror the inline trigonometry: a build with the C library's
// (ZORP_LIBM_TRIG) runs every set scalar.
bool runs_in_lanes(const Sgp4Model& m) {
    return !kLibmTrig && !m.deep_space() && m.init_error() == Sgp4Error::None;
}

Sgp4State state_of(const Observation& ob) {
    Sgp4State s;
    s.error = ob.error;
    if (ob.error == Sgp4Error::None) {
        s.teme = ob.teme;
        s.earth_fixed = ob.earth_fixed;
    }
    return s;
}

Sgp4State state_of(const Sgp4Result& r) {
    Sgp4State s;
    s.error = r.error;
    s.teme = StateVector{r.position_km, r.velocity_km_s};
    return s;
}

// A kernel's lane j into a state (its Earth-fixed rows when it wrote them),
// field by field: a state built aside and copied over would be read back in
// pieces that straddle the stores that made it, which costs the processor
// more than the propagation's arithmetic.
void put_lane(const double* rows, size_t j, bool fixed, Sgp4State& s) {
    const auto at = [&](Row r) { return rows[size_t(r) * kRowStride + j]; };
    s.error = Sgp4Error::None;
    s.teme.position_km.x = at(kRx);
    s.teme.position_km.y = at(kRy);
    s.teme.position_km.z = at(kRz);
    s.teme.velocity_km_s.x = at(kVx);
    s.teme.velocity_km_s.y = at(kVy);
    s.teme.velocity_km_s.z = at(kVz);
    const double z = 0.0;
    s.earth_fixed.position_km.x = fixed ? at(kFx) : z;
    s.earth_fixed.position_km.y = fixed ? at(kFy) : z;
    s.earth_fixed.position_km.z = fixed ? at(kFz) : z;
    s.earth_fixed.velocity_km_s.x = fixed ? at(kFvx) : z;
    s.earth_fixed.velocity_km_s.y = fixed ? at(kFvy) : z;
    s.earth_fixed.velocity_km_s.z = fixed ? at(kFvz) : z;
}

// The Earth-fixed rows of lane j alone, as Sgp4Propagator::fixed_at gives them.
void put_fixed(const double* rows, size_t j, FixedState& s) {
    const auto at = [&](Row r) { return rows[size_t(r) * kRowStride + j]; };
    s.status = ModelStatus::Ok;
    s.reason = "";
    s.earth_fixed.position_km.x = at(kFx);
    s.earth_fixed.position_km.y = at(kFy);
    s.earth_fixed.position_km.z = at(kFz);
    s.earth_fixed.velocity_km_s.x = at(kFvx);
    s.earth_fixed.velocity_km_s.y = at(kFvy);
    s.earth_fixed.velocity_km_s.z = at(kFvz);
}

// One model at many times, by blocks: `at(k, day)` gives time k's minutes
// since the epoch (and its SiderealDay when `fixed`, the sidereal angle then
// formed in the lanes); `lane(k, rows, j)` takes time k's state from the
// kernel's lane j, `scalar(k)` makes it with the scalar model.
template <class At, class Lane, class Scalar>
size_t run_times(const Sgp4Model& model, size_t count, bool fixed, At at, Lane lane, Scalar scalar) {
    if (!runs_in_lanes(model)) {
        for (size_t k = 0; k < count; ++k) scalar(k);
        return 0;
    }
    size_t from_lanes = 0;
    double terms[kTermCount];
    Sgp4LaneLoader::load(model, terms, 1);
    alignas(64) double minutes[kBlock], days[kBlock], rest[kBlock];
    alignas(64) double rows[kRowCount * kRowStride];
    for (size_t b = 0; b < count; b += kBlock) {
        const size_t n = std::min(kBlock, count - b);
        for (size_t j = 0; j < n; ++j) {
            SiderealDay day;
            minutes[j] = at(b + j, day);
            days[j] = day.days_j2000;
            rest[j] = double(day.rest_us);
        }
        const size_t lanes = (n + kMaxLanes - 1) / kMaxLanes * kMaxLanes;
        for (size_t j = n; j < lanes; ++j) {
            minutes[j] = minutes[0];
            days[j] = days[0];
            rest[j] = rest[0];
        }
        KernelIo io;
        io.terms = terms;
        io.broadcast = true;
        io.minutes = minutes;
        if (fixed) {
            io.sidereal_days = days;
            io.sidereal_rest_us = rest;
        }
        io.lanes = lanes;
        io.out = rows;
        HWY_DYNAMIC_DISPATCH(PropagateBlock)(io);
        for (size_t j = 0; j < n; ++j) {
            const bool in_lane = rows[kScalar * kRowStride + j] == 0.0;
            if (in_lane)
                lane(b + j, rows, j);
            else
                scalar(b + j);
            from_lanes += in_lane;
        }
    }
    return from_lanes;
}

int64_t g_forced_target = 0;  // 0: none

}  // namespace

Sgp4Batch::Sgp4Batch(std::span<const ElementSet> sets) {
    models_.reserve(sets.size());
    for (const ElementSet& e : sets) models_.emplace_back(e);
    build();
}

Sgp4Batch::Sgp4Batch(std::vector<Sgp4Model> models) : models_(std::move(models)) { build(); }

void Sgp4Batch::build() {
    for (size_t i = 0; i < models_.size(); ++i) {
        if (runs_in_lanes(models_[i]))
            lane_set_.push_back(uint32_t(i));
        else
            scalar_sets_.push_back(uint32_t(i));
    }
    // Neighbouring lanes of like eccentricity mostly solve Kepler's
    // equation the same way. The sets are ordered so within each block of
    // lanes only: the states a block gives then land near each other.
    for (size_t b = 0; b < lane_set_.size(); b += kBlock) {
        const auto first = lane_set_.begin() + ptrdiff_t(b);
        const auto last = lane_set_.begin() + ptrdiff_t(std::min(lane_set_.size(), b + kBlock));
        std::stable_sort(first, last, [&](uint32_t x, uint32_t y) {
            return Sgp4LaneLoader::eccentricity(models_[x]) < Sgp4LaneLoader::eccentricity(models_[y]);
        });
    }
    const size_t lanes = (lane_set_.size() + kBlock - 1) / kBlock * kBlock;
    terms_.assign(size_t(kTermCount) * lanes, 0.0);
    for (size_t lane = 0; lane < lanes; ++lane) {
        // Lanes past the last set repeat it (their results are not read).
        const size_t from = lane < lane_set_.size() ? lane : lane_set_.size() - 1;
        const size_t at = lane / kMaxLanes * (kMaxLanes * kTermCount) + lane % kMaxLanes;
        Sgp4LaneLoader::load(models_[lane_set_[from]], terms_.data() + at, kMaxLanes);
    }
    epoch_us_.resize(lane_set_.size());
    epoch_minutes_.resize(lane_set_.size());
    for (size_t lane = 0; lane < lane_set_.size(); ++lane) {
        epoch_us_[lane] = Sgp4LaneLoader::epoch_year_start_us(models_[lane_set_[lane]]);
        epoch_minutes_[lane] = Sgp4LaneLoader::epoch_minutes(models_[lane_set_[lane]]);
    }
}

size_t Sgp4Batch::propagate(UtcTime t, std::span<Sgp4State> out) const {
    size_t from_lanes = 0;
    const SiderealTime g = gmst_iau82(t);
    for (uint32_t i : scalar_sets_) out[i] = state_of(locate_state(models_[i], t));
    alignas(64) double minutes[kBlock];
    alignas(64) double rows[kRowCount * kRowStride];
    const size_t sets = lane_set_.size();
    for (size_t b = 0; b < sets; b += kBlock) {
        const size_t n = std::min(kBlock, sets - b);
        // Sgp4Model::minutes_since_epoch.
        for (size_t j = 0; j < n; ++j)
            minutes[j] = double(micros_of(t) - epoch_us_[b + j]) * (1.0 / 60e6) - epoch_minutes_[b + j];
        for (size_t j = n; j < kBlock; ++j) minutes[j] = minutes[0];
        KernelIo io;
        io.terms = terms_.data() + b * kTermCount;
        io.minutes = minutes;
        io.sidereal_sin = &g.sin;
        io.sidereal_cos = &g.cos;
        io.sidereal_stride = 0;
        io.lanes = (n + kMaxLanes - 1) / kMaxLanes * kMaxLanes;
        io.out = rows;
        HWY_DYNAMIC_DISPATCH(PropagateBlock)(io);
        for (size_t j = 0; j < n; ++j) {
            const uint32_t set = lane_set_[b + j];
            const bool lane = rows[kScalar * kRowStride + j] == 0.0;
            if (lane)
                put_lane(rows, j, true, out[set]);
            else
                out[set] = state_of(locate_state(models_[set], t));
            from_lanes += lane;
        }
    }
    return from_lanes;
}

size_t propagate_times(const Sgp4Model& model, std::span<const UtcTime> times, std::span<Sgp4State> out) {
    return run_times(
        model, times.size(), true,
        [&](size_t k, SiderealDay& day) {
            day = sidereal_day_of(times[k]);
            return model.minutes_since_epoch(times[k]);
        },
        [&](size_t k, const double* rows, size_t j) { put_lane(rows, j, true, out[k]); },
        [&](size_t k) { out[k] = state_of(locate_state(model, times[k])); });
}

size_t propagate_times(const Sgp4Model& model, std::span<const UtcTime> times, std::span<FixedState> out) {
    return run_times(
        model, times.size(), true,
        [&](size_t k, SiderealDay& day) {
            day = sidereal_day_of(times[k]);
            return model.minutes_since_epoch(times[k]);
        },
        [&](size_t k, const double* rows, size_t j) { put_fixed(rows, j, out[k]); },
        [&](size_t k) { out[k] = fixed_state_of(locate_state(model, times[k])); });
}

size_t propagate_minutes(const Sgp4Model& model, std::span<const double> minutes, std::span<Sgp4State> out) {
    return run_times(
        model, minutes.size(), false, [&](size_t k, SiderealDay&) { return minutes[k]; },
        [&](size_t k, const double* rows, size_t j) { put_lane(rows, j, false, out[k]); },
        [&](size_t k) { out[k] = state_of(model.propagate(minutes[k])); });
}

std::vector<std::string> sgp4_batch_targets() {
    hwy::SetSupportedTargetsForTest(0);
    std::vector<std::string> names;
    for (int64_t target : hwy::SupportedAndGeneratedTargets()) names.push_back(hwy::TargetName(target));
    hwy::SetSupportedTargetsForTest(g_forced_target);
    return names;
}

std::string sgp4_batch_target() { return HWY_DYNAMIC_DISPATCH(TargetInUse)(); }

bool sgp4_batch_force_target(const std::string& name) {
    if (name.empty()) {
        g_forced_target = 0;
        hwy::SetSupportedTargetsForTest(0);
        return true;
    }
    hwy::SetSupportedTargetsForTest(0);
    for (int64_t target : hwy::SupportedAndGeneratedTargets()) {
        if (name == hwy::TargetName(target)) {
            g_forced_target = target;
            hwy::SetSupportedTargetsForTest(target);
            return true;
        }
    }
    hwy::SetSupportedTargetsForTest(g_forced_target);
    return false;
}

}  // namespace zorp

#endif  // HWY_ONCE
