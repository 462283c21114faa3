#include "core/sgp4.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <mutex>

#include "core/pi.h"
#include "core/wgs72.h"

namespace zorp {
ZORP_TRIG_NAMESPACE_BEGIN

namespace {

constexpr double kX2o3 = 2.0 / 3.0;

// WGS-72 as the model has always used it (core/wgs72.h).
constexpr double kJ3oJ2 = wgs72::j3 / wgs72::j2;
const double kXke = 60.0 / std::sqrt(wgs72::radius_km * wgs72::radius_km * wgs72::radius_km / wgs72::mu_km3_s2);  // sqrt(mu), er^1.5/min
const double kInvXke = 1.0 / kXke;
const double kVkmPerSec = wgs72::radius_km * kXke / 60.0;

constexpr double kMinutesPerDay = 1440.0;
constexpr double kRevPerDayToRadPerMin = two_pi / kMinutesPerDay;

// Deep-space constants.
constexpr double kZns = 1.19459e-5, kZes = 0.01675;   // sun: mean motion (rad/min), eccentricity
constexpr double kZnl = 1.5835218e-4, kZel = 0.05490; // moon
constexpr double kRptim = 4.37526908801129966e-3;     // earth rotation, rad/min
constexpr double kStep = 720.0;                        // resonance integration step, min
constexpr double kStep2 = 259200.0;                    // kStep^2 / 2

// Longest time from the epoch that propagate() takes (about 190 years).
constexpr double kMaxMinutes = 1.0e8;
// Resonance table: the first steps after and before the epoch.
constexpr int kStepsForward = 64;   // 32 days
constexpr int kStepsBackward = 16;  // 8 days

struct SinCos {
    double s = 0, c = 1;
};

inline SinCos sincos_of(double x) {
    SinCos r;
    fast_sin_cos(x, r.s, r.c);
    return r;
}
// The library's, to the last half unit: where a result depends on the last
// digits of a sine or cosine.
inline SinCos sincos_exact(double x) { return {std::sin(x), std::cos(x)}; }

// The angle is small enough for the series of small_sincos (|d| <= 0.12):
// their first left-out terms are below 1e-17 of the result there.
inline bool small_angle(double d) { return std::fabs(d) <= 0.12; }

// sin and cos of a small angle by series of as few terms as its size needs
// (docs/numerics.md: small angles); the library's in the libm build.
inline SinCos small_sincos(double d) {
    if constexpr (kLibmTrig) return {std::sin(d), std::cos(d)};
    const double d2 = d * d;
    const double d4 = d2 * d2;
    const double ad = std::fabs(d);
    if (ad < 2.0e-4) return {d - d * d2 * (1.0 / 6.0), (1.0 - 0.5 * d2) + d4 * (1.0 / 24.0)};
    if (ad < 6.0e-3) {
        return {d - d * d2 * (1.0 / 6.0 - d2 * (1.0 / 120.0)),
                (1.0 - 0.5 * d2) + d4 * (1.0 / 24.0 - d2 * (1.0 / 720.0))};
    }
    const double s =
        d + d * d2 * (-1.0 / 6.0 + d2 * (1.0 / 120.0 + d2 * (-1.0 / 5040.0 + d2 * (1.0 / 362880.0))));
    const double c = (1.0 - 0.5 * d2) + d4 * ((1.0 / 24.0 - d2 * (1.0 / 720.0)) +
                                              d4 * (1.0 / 40320.0 - d2 * (1.0 / 3628800.0)));
    return {s, c};
}

// sin and cos of (a + d) from those of a.
inline SinCos rotate(SinCos a, SinCos d) { return {a.s * d.c + a.c * d.s, a.c * d.c - a.s * d.s}; }

// sin and cos of `angle`, which is `base` + d: by rotation when d is small.
inline SinCos sincos_near(SinCos base, double d, double angle) {
    return small_angle(d) ? rotate(base, small_sincos(d)) : sincos_of(angle);
}

// Complex products for the resonance terms.
inline SinCos cmul(SinCos a, SinCos b) { return {a.s * b.c + a.c * b.s, a.c * b.c - a.s * b.s}; }

// An angle within (-2pi, 2pi) made 0..2pi.
inline double positive_angle(double x) { return x < 0.0 ? x + two_pi : x; }

// floor() for the magnitudes of dates, without the library call.
inline double floor_of(double x) {
    if (kLibmTrig || !(std::fabs(x) < 4.0e18)) return std::floor(x);
    const double f = double(int64_t(x));
    return f > x ? f - 1.0 : f;
}

Sgp4Result error_result(Sgp4Error e) {
    Sgp4Result r;
    r.error = e;
    return r;
}

}  // namespace

const char* sgp4_error_text(Sgp4Error e) {
    switch (e) {
        case Sgp4Error::None: return "ok";
        case Sgp4Error::MeanEccentricity: return "bad elements (eccentricity out of range)";
        case Sgp4Error::MeanMotion: return "bad elements (mean motion below zero)";
        case Sgp4Error::PerturbedEccentricity: return "bad elements (perturbed eccentricity out of range)";
        case Sgp4Error::SemiLatusRectum: return "bad elements (semi-latus rectum below zero)";
        case Sgp4Error::Decayed: return "decayed";
        case Sgp4Error::NumericRange: return "time too far from the epoch";
    }
    return "unknown error";
}

double gmst_iau82(double jd_whole, double jd_fraction) {
    // The 876600 h T term of the expression is one turn a day; the whole days
    // of it drop out, so the turns are kept as a fraction of a day and the
    // large numbers never form.
    const double dw = jd_whole - 2451545.0;
    const double seconds = gmst_iau82_seconds(dw + jd_fraction);
    const double whole_frac = dw - floor_of(dw);
    double turns = whole_frac + jd_fraction + seconds * (1.0 / 86400.0);
    turns -= floor_of(turns);
    double g = turns * two_pi;
    if (g >= two_pi) g -= two_pi;
    return g;
}

// ---------------------------------------------------------------------------
// Construction: the report's initl and sgp4init, then for deep space dscom
// and dsinit.

namespace {

using NearEarthTerms = Sgp4Model::NearEarthTerms;
using LunarSolarTerms = Sgp4Model::LunarSolarTerms;
using DeepSpaceTerms = Sgp4Model::DeepSpaceTerms;

// What the initialisation leaves to the later stages of the construction:
// initl's quantities of the epoch, and sgp4init's for the drag terms and
// the resonance.
struct InitialValues {
    double eccsq = 0, omeosq = 0, rteosq = 0, cosio = 0, cosio2 = 0, sinio = 0;
    double ao = 0, posq = 0, rp = 0, con42 = 0;  // earth radii
    double tsi = 0, sfour = 0;                   // earth radii
    double xpidot = 0;                           // rad/min
};

// Sidereal time at the epoch (`epoch` in days from 1949 December 31 0h UTC),
// rad 0..2pi: the 1970-based expression of the Air Force code, or IAU-82.
double epoch_sidereal_time(double epoch, Sgp4Model::OpsMode mode) {
    if (mode == Sgp4Model::OpsMode::Afspc) {
        const double ts70 = epoch - 7305.0;
        const double ds70 = std::floor(ts70 + 1.0e-8);
        const double tfrac = ts70 - ds70;
        const double c1 = 1.72027916940703639e-2;
        const double thgr70 = 1.7321343856509374;
        const double fk5r = 5.07551419432269442e-15;
        const double c1p2p = c1 + two_pi;
        double gsto = std::fmod(thgr70 + c1 * ds70 + c1p2p * tfrac + ts70 * ts70 * fk5r, two_pi);
        if (gsto < 0.0) gsto += two_pi;
        return gsto;
    }
    return gmst_iau82(epoch + 2433281.5, 0.0);
}

// initl: the elements in the model's units, the mean motion "un-Kozai'd"
// and the semi-major axis. MeanEccentricity or MeanMotion for unusable
// elements.
Sgp4Error initl(const ElementSet& e, NearEarthTerms& n, InitialValues& v) {
    n.ecco = e.eccentricity;
    n.inclo = e.inclination * rad_per_deg;
    n.nodeo = e.raan * rad_per_deg;
    n.argpo = e.arg_perigee * rad_per_deg;
    n.mo = e.mean_anomaly * rad_per_deg;
    n.bstar = e.bstar;
    const double no_kozai = e.mean_motion / (kMinutesPerDay / two_pi);

    if (!(n.ecco >= 0.0 && n.ecco < 1.0) || !std::isfinite(n.inclo) || !std::isfinite(n.nodeo) ||
        !std::isfinite(n.argpo) || !std::isfinite(n.mo) || !std::isfinite(n.bstar))
        return Sgp4Error::MeanEccentricity;
    if (!(no_kozai > 0.0) || !std::isfinite(no_kozai)) return Sgp4Error::MeanMotion;

    // --- the mean motion and semi-major axis from the Kozai mean motion
    const double eccsq = n.ecco * n.ecco;
    const double omeosq = 1.0 - eccsq;
    const double rteosq = std::sqrt(omeosq);
    const double cosio = std::cos(n.inclo);
    const double cosio2 = cosio * cosio;
    {
        const double ak = std::pow(kXke / no_kozai, kX2o3);
        const double d1 = 0.75 * wgs72::j2 * (3.0 * cosio2 - 1.0) / (rteosq * omeosq);
        double del = d1 / (ak * ak);
        const double adel = ak * (1.0 - del * del - del * (1.0 / 3.0 + 134.0 * del * del / 81.0));
        del = d1 / (adel * adel);
        n.no = no_kozai / (1.0 + del);
    }
    const double ao = std::pow(kXke / n.no, kX2o3);
    n.a_no = ao;
    const double sinio = std::sin(n.inclo);
    n.sin_inclo = sinio;
    n.cos_inclo = cosio;
    const double po = ao * omeosq;
    const double con42 = 1.0 - 5.0 * cosio2;
    n.con41 = -con42 - cosio2 - cosio2;
    const double posq = po * po;
    const double rp = ao * (1.0 - n.ecco);
    v.eccsq = eccsq;
    v.omeosq = omeosq;
    v.rteosq = rteosq;
    v.cosio = cosio;
    v.cosio2 = cosio2;
    v.sinio = sinio;
    v.ao = ao;
    v.posq = posq;
    v.rp = rp;
    v.con42 = con42;
    return Sgp4Error::None;
}

// sgp4init up to the choice of the deep-space model: the secular rates of
// gravity, the drag coefficients and the terms of the epoch inclination.
void sgp4init_near_earth(NearEarthTerms& n, InitialValues& v) {
    const double omeosq = v.omeosq, rteosq = v.rteosq, cosio = v.cosio, cosio2 = v.cosio2, sinio = v.sinio,
                 ao = v.ao, posq = v.posq, rp = v.rp, con42 = v.con42;
    n.simple_drag = rp < (220.0 / wgs72::radius_km + 1.0);
    double sfour = 78.0 / wgs72::radius_km + 1.0;
    double qzms24 = std::pow((120.0 - 78.0) / wgs72::radius_km, 4.0);
    const double perige = (rp - 1.0) * wgs72::radius_km;
    if (perige < 156.0) {  // low perigee: the density function's s and q0 change
        sfour = perige - 78.0;
        if (perige < 98.0) sfour = 20.0;
        qzms24 = std::pow((120.0 - sfour) / wgs72::radius_km, 4.0);
        sfour = sfour / wgs72::radius_km + 1.0;
    }
    const double pinvsq = 1.0 / posq;
    const double tsi = 1.0 / (ao - sfour);
    n.eta = ao * n.ecco * tsi;
    const double etasq = n.eta * n.eta;
    const double eeta = n.ecco * n.eta;
    const double psisq = std::fabs(1.0 - etasq);
    const double coef = qzms24 * std::pow(tsi, 4.0);
    const double coef1 = coef / std::pow(psisq, 3.5);
    const double cc2 = coef1 * n.no *
                       (ao * (1.0 + 1.5 * etasq + eeta * (4.0 + etasq)) +
                        0.375 * wgs72::j2 * tsi / psisq * n.con41 * (8.0 + 3.0 * etasq * (8.0 + etasq)));
    n.cc1 = n.bstar * cc2;
    double cc3 = 0.0;
    if (n.ecco > 1.0e-4) cc3 = -2.0 * coef * tsi * kJ3oJ2 * n.no * sinio / n.ecco;
    n.x1mth2 = 1.0 - cosio2;
    const double cc4 =
        2.0 * n.no * coef1 * ao * omeosq *
        (n.eta * (2.0 + 0.5 * etasq) + n.ecco * (0.5 + 2.0 * etasq) -
         wgs72::j2 * tsi / (ao * psisq) *
             (-3.0 * n.con41 * (1.0 - 2.0 * eeta + etasq * (1.5 - 0.5 * eeta)) +
              0.75 * n.x1mth2 * (2.0 * etasq - eeta * (1.0 + etasq)) * std::cos(2.0 * n.argpo)));
    const double cc5 = 2.0 * coef1 * ao * omeosq * (1.0 + 2.75 * (etasq + eeta) + eeta * etasq);
    n.bstar_cc4 = n.bstar * cc4;
    n.bstar_cc5 = n.bstar * cc5;
    const double cosio4 = cosio2 * cosio2;
    const double temp1 = 1.5 * wgs72::j2 * pinvsq * n.no;
    const double temp2 = 0.5 * temp1 * wgs72::j2 * pinvsq;
    const double temp3 = -0.46875 * wgs72::j4 * pinvsq * pinvsq * n.no;
    n.mdot = n.no + 0.5 * temp1 * rteosq * n.con41 +
             0.0625 * temp2 * rteosq * (13.0 - 78.0 * cosio2 + 137.0 * cosio4);
    n.argpdot = -0.5 * temp1 * con42 + 0.0625 * temp2 * (7.0 - 114.0 * cosio2 + 395.0 * cosio4) +
                temp3 * (3.0 - 36.0 * cosio2 + 49.0 * cosio4);
    const double xhdot1 = -temp1 * cosio;
    n.nodedot = xhdot1 + (0.5 * temp2 * (4.0 - 19.0 * cosio2) + 2.0 * temp3 * (3.0 - 7.0 * cosio2)) * cosio;
    const double xpidot = n.argpdot + n.nodedot;
    n.omgcof = n.bstar * cc3 * std::cos(n.argpo);
    n.xmcof = 0.0;
    if (n.ecco > 1.0e-4) n.xmcof = -kX2o3 * coef * n.bstar / eeta;
    n.nodecf = 3.5 * omeosq * xhdot1 * n.cc1;
    n.t2cof = 1.5 * n.cc1;
    // At 180 degrees inclination 1 + cos i vanishes; a small number stands in.
    const double one_plus_cos = std::fabs(cosio + 1.0) > 1.5e-12 ? 1.0 + cosio : 1.5e-12;
    n.xlcof = -0.25 * kJ3oJ2 * sinio * (3.0 + 5.0 * cosio) / one_plus_cos;
    n.aycof = -0.5 * kJ3oJ2 * sinio;
    const double delmotemp = 1.0 + n.eta * std::cos(n.mo);
    n.delmo = delmotemp * delmotemp * delmotemp;
    n.sinmao = std::sin(n.mo);
    n.x7thm1 = 7.0 * cosio2 - 1.0;
    v.tsi = tsi;
    v.sfour = sfour;
    v.xpidot = xpidot;
}

// sgp4init's near-earth drag terms of the higher powers of time, for the
// orbits the deep-space model does not take.
void sgp4init_drag_terms(NearEarthTerms& n, const InitialValues& v) {
    const double ao = v.ao, tsi = v.tsi, sfour = v.sfour;
    const double cc1sq = n.cc1 * n.cc1;
    n.d2 = 4.0 * ao * tsi * cc1sq;
    const double temp = n.d2 * tsi * n.cc1 / 3.0;
    n.d3 = (17.0 * ao + sfour) * temp;
    n.d4 = 0.5 * temp * ao * tsi * (221.0 * ao + 31.0 * sfour) * n.cc1;
    n.t3cof = n.d2 + 2.0 * cc1sq;
    n.t4cof = 0.25 * (3.0 * n.d3 + n.cc1 * (12.0 * n.d2 + 10.0 * cc1sq));
    n.t5cof = 0.2 * (3.0 * n.d4 + 12.0 * n.cc1 * n.d3 + 6.0 * n.d2 * n.d2 + 15.0 * cc1sq * (2.0 * n.d2 + cc1sq));
}

// dscom's coefficients of one body (the report's s1 .. s7 and z1 .. z33 for
// the Moon, ss1 .. ss7 and sz1 .. sz33 for the Sun).
struct BodyCoefficients {
    double s1, s2, s3, s4, s5, s6, s7;
    double z1, z2, z3, z11, z12, z13, z21, z22, z23, z31, z32, z33;
};

// The direction of a body's orbit, as dscom turns it into the coefficients.
struct BodyOrbit {
    double zcosg, zsing, zcosi, zsini, zcosh, zsinh, cc;
};

// dscom's pass for one body over the satellite's mean elements at the epoch.
BodyCoefficients body_coefficients(const BodyOrbit& o, double nm, double em, double sinim, double cosim,
                                   double sinomm, double cosomm) {
    const double zcosg = o.zcosg, zsing = o.zsing, zcosi = o.zcosi, zsini = o.zsini, zcosh = o.zcosh,
                 zsinh = o.zsinh;
    const double emsq = em * em;
    const double betasq = 1.0 - emsq;
    const double rtemsq = std::sqrt(betasq);
    const double xnoi = 1.0 / nm;
    BodyCoefficients b;
    const double a1 = zcosg * zcosh + zsing * zcosi * zsinh;
    const double a3 = -zsing * zcosh + zcosg * zcosi * zsinh;
    const double a7 = -zcosg * zsinh + zsing * zcosi * zcosh;
    const double a8 = zsing * zsini;
    const double a9 = zsing * zsinh + zcosg * zcosi * zcosh;
    const double a10 = zcosg * zsini;
    const double a2 = cosim * a7 + sinim * a8;
    const double a4 = cosim * a9 + sinim * a10;
    const double a5 = -sinim * a7 + cosim * a8;
    const double a6 = -sinim * a9 + cosim * a10;
    const double x1 = a1 * cosomm + a2 * sinomm;
    const double x2 = a3 * cosomm + a4 * sinomm;
    const double x3 = -a1 * sinomm + a2 * cosomm;
    const double x4 = -a3 * sinomm + a4 * cosomm;
    const double x5 = a5 * sinomm;
    const double x6 = a6 * sinomm;
    const double x7 = a5 * cosomm;
    const double x8 = a6 * cosomm;
    b.z31 = 12.0 * x1 * x1 - 3.0 * x3 * x3;
    b.z32 = 24.0 * x1 * x2 - 6.0 * x3 * x4;
    b.z33 = 12.0 * x2 * x2 - 3.0 * x4 * x4;
    b.z1 = 3.0 * (a1 * a1 + a2 * a2) + b.z31 * emsq;
    b.z2 = 6.0 * (a1 * a3 + a2 * a4) + b.z32 * emsq;
    b.z3 = 3.0 * (a3 * a3 + a4 * a4) + b.z33 * emsq;
    b.z11 = -6.0 * a1 * a5 + emsq * (-24.0 * x1 * x7 - 6.0 * x3 * x5);
    b.z12 = -6.0 * (a1 * a6 + a3 * a5) + emsq * (-24.0 * (x2 * x7 + x1 * x8) - 6.0 * (x3 * x6 + x4 * x5));
    b.z13 = -6.0 * a3 * a6 + emsq * (-24.0 * x2 * x8 - 6.0 * x4 * x6);
    b.z21 = 6.0 * a2 * a5 + emsq * (24.0 * x1 * x5 - 6.0 * x3 * x7);
    b.z22 = 6.0 * (a4 * a5 + a2 * a6) + emsq * (24.0 * (x2 * x5 + x1 * x6) - 6.0 * (x4 * x7 + x3 * x8));
    b.z23 = 6.0 * a4 * a6 + emsq * (24.0 * x2 * x6 - 6.0 * x4 * x8);
    b.z1 = b.z1 + b.z1 + betasq * b.z31;
    b.z2 = b.z2 + b.z2 + betasq * b.z32;
    b.z3 = b.z3 + b.z3 + betasq * b.z33;
    b.s3 = o.cc * xnoi;
    b.s2 = -0.5 * b.s3 / rtemsq;
    b.s4 = b.s3 * rtemsq;
    b.s1 = -15.0 * em * b.s4;
    b.s5 = x1 * x3 + x2 * x4;
    b.s6 = x2 * x3 + x1 * x4;
    b.s7 = x2 * x4 - x1 * x3;
    return b;
}

// The long-period coefficients of one body (dscom's se2 .. sh3 for the
// Sun, ee2 .. xh3 for the Moon).
void long_period_coefficients(const BodyCoefficients& b, double emsq, LunarSolarTerms& out) {
    const double ze = out.e;
    out.e2 = 2.0 * b.s1 * b.s6;
    out.e3 = 2.0 * b.s1 * b.s7;
    out.i2 = 2.0 * b.s2 * b.z12;
    out.i3 = 2.0 * b.s2 * (b.z13 - b.z11);
    out.l2 = -2.0 * b.s3 * b.z2;
    out.l3 = -2.0 * b.s3 * (b.z3 - b.z1);
    out.l4 = -2.0 * b.s3 * (-21.0 - 9.0 * emsq) * ze;
    out.gh2 = 2.0 * b.s4 * b.z32;
    out.gh3 = 2.0 * b.s4 * (b.z33 - b.z31);
    out.gh4 = -18.0 * b.s4 * ze;
    out.h2 = -2.0 * b.s2 * b.z22;
    out.h3 = -2.0 * b.s2 * (b.z23 - b.z21);
}

struct DscomResult {
    BodyCoefficients sun, moon;
};

// dscom: the Sun's and the Moon's terms from the epoch and the mean elements.
DscomResult dscom(double epoch, const NearEarthTerms& n, DeepSpaceTerms& d) {
    constexpr double c1ss = 2.9864797e-6, c1l = 4.7968065e-7;
    constexpr double zsinis = 0.39785416, zcosis = 0.91744867;
    constexpr double zcosgs = 0.1945905, zsings = -0.98088458;
    const double nm = n.no, em = n.ecco;
    const double snodm = std::sin(n.nodeo), cnodm = std::cos(n.nodeo);
    const double sinomm = std::sin(n.argpo), cosomm = std::cos(n.argpo);
    const double sinim = n.sin_inclo, cosim = n.cos_inclo;
    const double emsq = em * em;
    const double day = epoch + 18261.5;  // days from 1900 January 0.5
    const double xnodce = std::fmod(4.5236020 - 9.2422029e-4 * day, two_pi);
    const double stem = std::sin(xnodce), ctem = std::cos(xnodce);
    const double zcosil = 0.91375164 - 0.03568096 * ctem;
    const double zsinil = std::sqrt(1.0 - zcosil * zcosil);
    const double zsinhl = 0.089683511 * stem / zsinil;
    const double zcoshl = std::sqrt(1.0 - zsinhl * zsinhl);
    const double gam = 5.8351514 + 0.0019443680 * day;
    double zx = 0.39785416 * stem / zsinil;
    const double zy = zcoshl * ctem + 0.91744867 * zsinhl * stem;
    zx = std::atan2(zx, zy);
    zx = gam + zx - xnodce;
    const double zcosgl = std::cos(zx), zsingl = std::sin(zx);

    const BodyOrbit sun{zcosgs, zsings, zcosis, zsinis, cnodm, snodm, c1ss};
    const BodyOrbit moon{zcosgl, zsingl, zcosil, zsinil, zcoshl * cnodm + zsinhl * snodm,
                         snodm * zcoshl - cnodm * zsinhl, c1l};
    DscomResult r;
    r.sun = body_coefficients(sun, nm, em, sinim, cosim, sinomm, cosomm);
    r.moon = body_coefficients(moon, nm, em, sinim, cosim, sinomm, cosomm);
    d.sun.n = kZns;
    d.sun.e = kZes;
    d.moon.n = kZnl;
    d.moon.e = kZel;
    d.moon.zmo = std::fmod(4.7199672 + 0.22997150 * day - gam, two_pi);
    d.sun.zmo = std::fmod(6.2565837 + 0.017201977 * day, two_pi);
    long_period_coefficients(r.sun, emsq, d.sun);
    long_period_coefficients(r.moon, emsq, d.moon);
    return r;
}

// dsinit's secular rates of the lunar-solar terms.
void dsinit_secular_rates(const DscomResult& b, const NearEarthTerms& n, DeepSpaceTerms& d) {
    const BodyCoefficients& s = b.sun;
    const BodyCoefficients& l = b.moon;
    const double sinim = n.sin_inclo, cosim = n.cos_inclo;
    const double emsq = n.ecco * n.ecco;
    const double ses = s.s1 * kZns * s.s5;
    const double sis = s.s2 * kZns * (s.z11 + s.z13);
    const double sls = -kZns * s.s3 * (s.z1 + s.z3 - 14.0 - 6.0 * emsq);
    const double sghs = s.s4 * kZns * (s.z31 + s.z33 - 6.0);
    double shs = -kZns * s.s2 * (s.z21 + s.z23);
    // Near 0 and 180 degrees inclination the node terms are left out.
    const bool node_terms = !(n.inclo < 5.2359877e-2 || n.inclo > pi - 5.2359877e-2);
    if (!node_terms) shs = 0.0;
    if (sinim != 0.0) shs = shs / sinim;
    const double sgs = sghs - cosim * shs;
    d.dedt = ses + l.s1 * kZnl * l.s5;
    d.didt = sis + l.s2 * kZnl * (l.z11 + l.z13);
    d.dmdt = sls - kZnl * l.s3 * (l.z1 + l.z3 - 14.0 - 6.0 * emsq);
    const double sghl = l.s4 * kZnl * (l.z31 + l.z33 - 6.0);
    double shll = -kZnl * l.s2 * (l.z21 + l.z23);
    if (!node_terms) shll = 0.0;
    d.domdt = sgs + sghl;
    d.dnodt = shs;
    if (sinim != 0.0) {
        d.domdt = d.domdt - cosim / sinim * shll;
        d.dnodt = d.dnodt + shll / sinim;
    }
}

// dsinit's resonance terms: none, synchronous or half-day, and their coefficients.
void dsinit_resonance(const NearEarthTerms& n, const InitialValues& v, double gsto, const DeepSpaceTerms& d,
                     Sgp4Model::ResonanceTerms& r) {
    const double nm = n.no, em = n.ecco;
    const double sinim = n.sin_inclo, cosim = n.cos_inclo;
    const double emsq = em * em;
    r.irez = 0;
    if (nm < 0.0052359877 && nm > 0.0034906585) r.irez = 1;
    if (nm >= 8.26e-3 && nm <= 9.24e-3 && em >= 0.5) r.irez = 2;
    const double theta = std::fmod(gsto, two_pi);
    if (r.irez == 0) return;
    const double aonv = std::pow(nm / kXke, kX2o3);
    if (r.irez == 2) {  // half-day orbits
        constexpr double root22 = 1.7891679e-6, root32 = 3.7393792e-7, root44 = 7.3636953e-9,
                         root52 = 1.1428639e-7, root54 = 2.1765803e-9;
        const double cosisq = cosim * cosim;
        const double e1 = n.ecco, e1sq = v.eccsq, eoc = e1 * e1sq;
        const double g201 = -0.306 - (e1 - 0.64) * 0.440;
        double g211, g310, g322, g410, g422, g520, g533, g521, g532;
        if (e1 <= 0.65) {
            g211 = 3.616 - 13.2470 * e1 + 16.2900 * e1sq;
            g310 = -19.302 + 117.3900 * e1 - 228.4190 * e1sq + 156.5910 * eoc;
            g322 = -18.9068 + 109.7927 * e1 - 214.6334 * e1sq + 146.5816 * eoc;
            g410 = -41.122 + 242.6940 * e1 - 471.0940 * e1sq + 313.9530 * eoc;
            g422 = -146.407 + 841.8800 * e1 - 1629.014 * e1sq + 1083.4350 * eoc;
            g520 = -532.114 + 3017.977 * e1 - 5740.032 * e1sq + 3708.2760 * eoc;
        } else {
            g211 = -72.099 + 331.819 * e1 - 508.738 * e1sq + 266.724 * eoc;
            g310 = -346.844 + 1582.851 * e1 - 2415.925 * e1sq + 1246.113 * eoc;
            g322 = -342.585 + 1554.908 * e1 - 2366.899 * e1sq + 1215.972 * eoc;
            g410 = -1052.797 + 4758.686 * e1 - 7193.992 * e1sq + 3651.957 * eoc;
            g422 = -3581.690 + 16178.110 * e1 - 24462.770 * e1sq + 12422.520 * eoc;
            if (e1 > 0.715)
                g520 = -5149.66 + 29936.92 * e1 - 54087.36 * e1sq + 31324.56 * eoc;
            else
                g520 = 1464.74 - 4664.75 * e1 + 3763.64 * e1sq;
        }
        if (e1 < 0.7) {
            g533 = -919.22770 + 4988.6100 * e1 - 9064.7700 * e1sq + 5542.21 * eoc;
            g521 = -822.71072 + 4568.6173 * e1 - 8491.4146 * e1sq + 5337.524 * eoc;
            g532 = -853.66600 + 4690.2500 * e1 - 8624.7700 * e1sq + 5341.4 * eoc;
        } else {
            g533 = -37995.780 + 161616.52 * e1 - 229838.20 * e1sq + 109377.94 * eoc;
            g521 = -51752.104 + 218913.95 * e1 - 309468.16 * e1sq + 146349.42 * eoc;
            g532 = -40023.880 + 170470.89 * e1 - 242699.48 * e1sq + 115605.82 * eoc;
        }
        const double sini2 = sinim * sinim;
        const double f220 = 0.75 * (1.0 + 2.0 * cosim + cosisq);
        const double f221 = 1.5 * sini2;
        const double f321 = 1.875 * sinim * (1.0 - 2.0 * cosim - 3.0 * cosisq);
        const double f322 = -1.875 * sinim * (1.0 + 2.0 * cosim - 3.0 * cosisq);
        const double f441 = 35.0 * sini2 * f220;
        const double f442 = 39.3750 * sini2 * sini2;
        const double f522 = 9.84375 * sinim *
                            (sini2 * (1.0 - 2.0 * cosim - 5.0 * cosisq) +
                             0.33333333 * (-2.0 + 4.0 * cosim + 6.0 * cosisq));
        const double f523 = sinim * (4.92187512 * sini2 * (-2.0 - 4.0 * cosim + 10.0 * cosisq) +
                                     6.56250012 * (1.0 + 2.0 * cosim - 3.0 * cosisq));
        const double f542 =
            29.53125 * sinim * (2.0 - 8.0 * cosim + cosisq * (-12.0 + 8.0 * cosim + 10.0 * cosisq));
        const double f543 =
            29.53125 * sinim * (-2.0 - 8.0 * cosim + cosisq * (12.0 + 8.0 * cosim - 10.0 * cosisq));
        const double xno2 = nm * nm;
        const double ainv2 = aonv * aonv;
        double t1 = 3.0 * xno2 * ainv2;
        double tp = t1 * root22;
        r.d2201 = tp * f220 * g201;
        r.d2211 = tp * f221 * g211;
        t1 = t1 * aonv;
        tp = t1 * root32;
        r.d3210 = tp * f321 * g310;
        r.d3222 = tp * f322 * g322;
        t1 = t1 * aonv;
        tp = 2.0 * t1 * root44;
        r.d4410 = tp * f441 * g410;
        r.d4422 = tp * f442 * g422;
        t1 = t1 * aonv;
        tp = t1 * root52;
        r.d5220 = tp * f522 * g520;
        r.d5232 = tp * f523 * g532;
        tp = 2.0 * t1 * root54;
        r.d5421 = tp * f542 * g521;
        r.d5433 = tp * f543 * g533;
        r.xlamo = std::fmod(n.mo + n.nodeo + n.nodeo - theta - theta, two_pi);
        r.xfact = n.mdot + d.dmdt + 2.0 * (n.nodedot + d.dnodt - kRptim) - n.no;
    } else {  // synchronous orbits
        constexpr double q22 = 1.7891679e-6, q31 = 2.1460748e-6, q33 = 2.2123015e-7;
        const double g200 = 1.0 + emsq * (-2.5 + 0.8125 * emsq);
        const double g310 = 1.0 + 2.0 * emsq;
        const double g300 = 1.0 + emsq * (-6.0 + 6.60937 * emsq);
        const double f220 = 0.75 * (1.0 + cosim) * (1.0 + cosim);
        const double f311 = 0.9375 * sinim * sinim * (1.0 + 3.0 * cosim) - 0.75 * (1.0 + cosim);
        double f330 = 1.0 + cosim;
        f330 = 1.875 * f330 * f330 * f330;
        r.del1 = 3.0 * nm * nm * aonv * aonv;
        r.del2 = 2.0 * r.del1 * f220 * g200 * q22;
        r.del3 = 3.0 * r.del1 * f330 * g300 * q33 * aonv;
        r.del1 = r.del1 * f311 * g310 * q31 * aonv;
        r.xlamo = std::fmod(n.mo + n.nodeo + n.argpo - theta, two_pi);
        r.xfact = n.mdot + v.xpidot - kRptim + d.dmdt + d.domdt + d.dnodt - n.no;
    }
}

}  // namespace

Sgp4Model::Sgp4Model(const ElementSet& e, OpsMode mode) : mode_(mode) {
    // --- the epoch
    epoch_year_start_us_ = micros_of(year_start(e.epoch_year));
    epoch_minutes_ = (e.epoch_day - 1.0) * kMinutesPerDay;
    {
        const double day_whole = std::floor(e.epoch_day);
        epoch_jd_ = JulianDate{2440587.5 + double(days_from_civil(e.epoch_year, 1, 1)) + (day_whole - 1.0),
                               e.epoch_day - day_whole};
    }
    // The model's epoch: days from 1949 December 31 0h UTC (JD 2433281.5),
    // formed from the Julian date held in one double, as the model has always
    // formed it (docs/numerics.md: the epoch's rounding).
    const double epoch = (epoch_jd_.whole + epoch_jd_.fraction) - 2433281.5;

    InitialValues v;
    init_error_ = initl(e, near_, v);
    if (init_error_ != Sgp4Error::None) return;
    gsto_ = epoch_sidereal_time(epoch, mode_);
    sgp4init_near_earth(near_, v);

    if (two_pi / near_.no >= 225.0) {
        deep_space_ = true;
        near_.simple_drag = true;
        const DscomResult bodies = dscom(epoch, near_, deep_);
        dsinit_secular_rates(bodies, near_, deep_);
        dsinit_resonance(near_, v, gsto_, deep_, deep_.resonance);
        if (deep_.resonance.irez != 0) make_resonance_table();
    } else {
        sgp4init_drag_terms(near_, v);
    }

    // The state at the epoch decides whether the set can be used at all.
    init_error_ = propagate_checked(0.0).error;
}

// ---------------------------------------------------------------------------
// dspace's resonance integration: Euler-Maclaurin steps of 720 minutes.

namespace {
// Fixed phases of the resonance terms.
constexpr double kFasx2 = 0.13130908, kFasx4 = 2.8843198, kFasx6 = 0.37448087;
constexpr double kG22 = 5.7686396, kG32 = 0.95240898, kG44 = 1.8014998, kG52 = 1.0508330,
                 kG54 = 4.4108898;
}  // namespace

Sgp4Model::Rates Sgp4Model::resonance_rates(double atime, const Integrator& st) const {
    // Each term is d * sin(phase) for xndt and d * cos(phase) (times the
    // multiple of the longitude in the phase) for xnddt, the phases formed
    // as products of unit complex numbers (docs/numerics.md).
    const ResonanceTerms& z = deep_.resonance;
    Rates r;
    r.xldot = st.xni + z.xfact;
    const SinCos lon = sincos_of(st.xli);
    if (z.irez != 2) {
        const SinCos l2 = cmul(lon, lon);
        const SinCos l3 = cmul(l2, lon);
        const SinCos p1 = cmul(lon, sincos_of(-kFasx2));
        const SinCos p2 = cmul(l2, sincos_of(-2.0 * kFasx4));
        const SinCos p3 = cmul(l3, sincos_of(-3.0 * kFasx6));
        r.xndt = z.del1 * p1.s + z.del2 * p2.s + z.del3 * p3.s;
        r.xnddt = (z.del1 * p1.c + 2.0 * z.del2 * p2.c + 3.0 * z.del3 * p3.c) * r.xldot;
        return r;
    }
    const double xomi = near_.argpo + near_.argpdot * atime;
    const SinCos w = sincos_of(xomi);
    const SinCos w2 = cmul(w, w);
    const SinCos l2 = cmul(lon, lon);
    // Terms in the longitude once (a) and twice (b), as complex sums.
    auto term = [](SinCos g, double d_plus, SinCos wv, double d_minus, bool conj_minus) {
        // g * (d_plus * wv + d_minus * (conj(wv) or 1))
        SinCos c;
        if (conj_minus) {
            c = {d_plus * wv.s - d_minus * wv.s, d_plus * wv.c + d_minus * wv.c};
        } else {
            c = {d_plus * wv.s, d_plus * wv.c + d_minus};
        }
        return cmul(g, c);
    };
    const SinCos g22 = sincos_of(-kG22), g32 = sincos_of(-kG32), g44 = sincos_of(-kG44),
                 g52 = sincos_of(-kG52), g54 = sincos_of(-kG54);
    const SinCos a1 = term(g22, z.d2201, w2, z.d2211, false);
    const SinCos a2 = term(g32, z.d3210, w, z.d3222, true);
    const SinCos a3 = term(g52, z.d5220, w, z.d5232, true);
    const SinCos a{a1.s + a2.s + a3.s, a1.c + a2.c + a3.c};
    const SinCos b1 = term(g44, z.d4410, w2, z.d4422, false);
    const SinCos b2 = term(g54, z.d5421, w, z.d5433, true);
    const SinCos b{b1.s + b2.s, b1.c + b2.c};
    const SinCos p = cmul(lon, a);
    const SinCos q = cmul(l2, b);
    r.xndt = p.s + q.s;
    r.xnddt = (p.c + 2.0 * q.c) * r.xldot;
    return r;
}

Sgp4Model::Integrator Sgp4Model::resonance_step(const Integrator& st, const Rates& r, double delt) const {
    Integrator n;
    n.xli = st.xli + r.xldot * delt + r.xndt * kStep2;
    n.xni = st.xni + r.xndt * delt + r.xnddt * kStep2;
    return n;
}

// The integrator's states beyond the table, every kStride-th step from the
// table's last: checkpoint c of a direction is step last + c kStride. They
// are made under the mutex, as far as a time first needs them, and read
// without it: a checkpoint is written before the count that covers it is
// stored (release), and read only below the count loaded (acquire). The
// storage is blocks that never move once made, so a reader never meets a
// reallocation.
struct Sgp4Model::FarSteps {
    static constexpr long kStride = 8;
    static constexpr long kBlock = 512;
    static constexpr long kMaxSteps = long(kMaxMinutes / kStep) + 2;
    static constexpr long kBlocks = kMaxSteps / kStride / kBlock + 1;
    struct Direction {
        std::atomic<long> ready{0};
        std::atomic<Step*> blocks[kBlocks] = {};
    };
    Direction dir[2];  // forward, backward
    std::mutex grow;

    FarSteps() = default;
    FarSteps(const FarSteps&) = delete;
    FarSteps& operator=(const FarSteps&) = delete;
    ~FarSteps() {
        for (Direction& d : dir)
            for (auto& b : d.blocks) delete[] b.load(std::memory_order_relaxed);
    }
};

void Sgp4Model::make_resonance_table() {
    auto fill = [this](std::vector<Step>& table, int steps, double delt) {
        table.resize(size_t(steps) + 1);
        table[0].state = Integrator{deep_.resonance.xlamo, near_.no};
        table[0].rates = resonance_rates(0.0, table[0].state);
        for (int k = 1; k <= steps; ++k) {
            table[k].state = resonance_step(table[k - 1].state, table[k - 1].rates, delt);
            table[k].rates = resonance_rates(k * delt, table[k].state);
        }
    };
    fill(steps_forward_, kStepsForward, kStep);
    fill(steps_backward_, kStepsBackward, -kStep);
    far_steps_ = std::make_shared<FarSteps>();
}

Sgp4Model::Step Sgp4Model::resonance_far(long k, double delt) const {
    const bool forward = delt > 0.0;
    const std::vector<Step>& table = forward ? steps_forward_ : steps_backward_;
    const long last = long(table.size()) - 1;
    FarSteps::Direction& d = far_steps_->dir[forward ? 0 : 1];
    const long c = (k - last) / FarSteps::kStride;
    if (c >= d.ready.load(std::memory_order_acquire)) {
        const std::lock_guard<std::mutex> lock(far_steps_->grow);
        long ready = d.ready.load(std::memory_order_relaxed);
        for (; ready <= c; ++ready) {
            Step* block = d.blocks[ready / FarSteps::kBlock].load(std::memory_order_relaxed);
            if (block == nullptr) {
                block = new Step[FarSteps::kBlock];
                d.blocks[ready / FarSteps::kBlock].store(block, std::memory_order_relaxed);
            }
            Step st;
            if (ready == 0) {
                st = table[size_t(last)];
            } else {
                const long p = ready - 1;
                st = d.blocks[p / FarSteps::kBlock].load(std::memory_order_relaxed)[p % FarSteps::kBlock];
                const long from = last + p * FarSteps::kStride;
                for (long j = from; j < from + FarSteps::kStride; ++j) {
                    st.state = resonance_step(st.state, st.rates, delt);
                    st.rates = resonance_rates(double(j + 1) * delt, st.state);
                }
            }
            block[ready % FarSteps::kBlock] = st;
            d.ready.store(ready + 1, std::memory_order_release);
        }
    }
    Step st = d.blocks[c / FarSteps::kBlock].load(std::memory_order_relaxed)[c % FarSteps::kBlock];
    for (long j = last + c * FarSteps::kStride; j < k; ++j) {
        st.state = resonance_step(st.state, st.rates, delt);
        st.rates = resonance_rates(double(j + 1) * delt, st.state);
    }
    return st;
}

// ---------------------------------------------------------------------------
// Propagation: the report's sgp4 routine in its stages.

Sgp4Result Sgp4Model::propagate(double tsince) const {
    if (init_error_ != Sgp4Error::None) return error_result(init_error_);
    if (!(std::fabs(tsince) <= kMaxMinutes)) return error_result(Sgp4Error::NumericRange);
    return propagate_checked(tsince);
}

Sgp4Result Sgp4Model::propagate_checked(double t) const {
    return deep_space_ ? propagate_model<true>(t) : propagate_model<false>(t);
}

namespace {

// The mean elements at t after the secular terms (and, for deep space,
// dspace), with the sines and cosines the later stages reach by rotation.
struct SecularState {
    double argpm = 0, mm = 0, nodem = 0, nm = 0, em = 0, inclm = 0;
    double tempa = 0, tempe = 0, drag_e = 0, templ = 0;
    SinCos argp_sc, node_sc, lon_sc;
};

// Secular gravity and atmospheric drag (the first part of sgp4).
template <bool DeepSpace>
[[gnu::always_inline]] inline SecularState secular_gravity_drag(const NearEarthTerms& n, const DeepSpaceTerms& d,
                                                                double t) {
    SecularState s;
    const double t2 = t * t;
    const double xmdf = n.mo + n.mdot * t;
    const double argpdf = n.argpo + n.argpdot * t;
    const double nodedf = n.nodeo + n.nodedot * t;
    s.argpm = argpdf;
    s.mm = xmdf;
    s.nodem = nodedf + n.nodecf * t2;
    if constexpr (DeepSpace) s.nodem = s.nodem + d.dnodt * t;
    // The sines and cosines of the secular angles alone come first: the
    // near-earth model reaches all the later ones from these by small
    // rotations, and none of the three waits for another.
    SinCos mm_sc, argp_sc;
    if constexpr (!DeepSpace) {
        mm_sc = sincos_of(xmdf);
        argp_sc = sincos_of(argpdf);
    }
    s.node_sc = sincos_of(s.nodem);
    s.tempa = 1.0 - n.cc1 * t;
    s.tempe = n.bstar_cc4 * t;
    s.drag_e = 0.0;  // the eccentricity's drag term of sin mm: em is ecco - tempe - drag_e
    s.templ = n.t2cof * t2;
    // sin and cos of xmdf + argpdf, which the drag terms leave alone.
    s.lon_sc = cmul(mm_sc, argp_sc);
    if (!n.simple_drag) {
        const double delomg = n.omgcof * t;
        const double delmtemp = 1.0 + n.eta * mm_sc.c;
        const double delm = n.xmcof * (delmtemp * delmtemp * delmtemp - n.delmo);
        const double temp = delomg + delm;
        s.mm = xmdf + temp;
        s.argpm = argpdf - temp;
        // The eccentricity waits for bstar cc5 sin mm alone: the turn by
        // temp is applied to sin and cos of xmdf already multiplied.
        if (small_angle(temp)) {
            const SinCos dt = small_sincos(temp);
            s.drag_e = (n.bstar_cc5 * mm_sc.s) * dt.c + (n.bstar_cc5 * mm_sc.c) * dt.s;
            argp_sc = rotate(argp_sc, SinCos{-dt.s, dt.c});
        } else {
            s.drag_e = n.bstar_cc5 * sincos_of(s.mm).s;
            argp_sc = sincos_of(s.argpm);
        }
        const double t3 = t2 * t;
        const double t4 = t3 * t;
        s.tempa = s.tempa - n.d2 * t2 - n.d3 * t3 - n.d4 * t4;
        s.tempe = s.tempe - n.bstar_cc5 * n.sinmao;
        s.templ = s.templ + n.t3cof * t3 + t4 * (n.t4cof + t * n.t5cof);
    }
    s.argp_sc = argp_sc;
    s.nm = n.no;
    s.em = n.ecco;
    s.inclm = n.inclo;
    return s;
}

// dspace's secular lunar-solar rates (the node's is in secular_gravity_drag).
[[gnu::always_inline]] inline void dspace_secular(const DeepSpaceTerms& d, double t, SecularState& s) {
    s.em = s.em + d.dedt * t;
    s.inclm = s.inclm + d.didt * t;
    s.argpm = s.argpm + d.domdt * t;
    s.mm = s.mm + d.dmdt * t;
}

// The elements that go into the periodics at t.
struct PeriodicState {
    double am = 0, sqrt_am = 0, inv_am = 0, nm = 0, dm_drag = 0;
    double ep = 0, xincp = 0, argpp = 0, nodep = 0, mp = 0;
    SinCos ip, node_sc, argp_sc, lon_sc;
    // The terms of the inclination: the epoch's, or (deep space) the perturbed one's.
    double aycof = 0, xlcof = 0, con41 = 0, x1mth2 = 0, x7thm1 = 0;
};

// The end of the secular update: the semi-major axis and mean motion with
// drag, the checks, the angles reduced. Fills the mean elements.
[[gnu::always_inline]] inline Sgp4Error mean_elements(const NearEarthTerms& n, SecularState& s, PeriodicState& p,
                                                      Sgp4Mean& mean) {
    double nm = s.nm, em = s.em, mm = s.mm, argpm = s.argpm, nodem = s.nodem;
    if (nm <= 0.0) return Sgp4Error::MeanMotion;
    double am;
    if (nm == n.no)
        am = n.a_no * s.tempa * s.tempa;
    else
        am = std::pow(kXke / nm, kX2o3) * s.tempa * s.tempa;
    p.am = am;
    p.sqrt_am = std::sqrt(am);
    p.inv_am = 1.0 / am;
    nm = kXke / (am * p.sqrt_am);
    em = (em - s.tempe) - s.drag_e;
    if (em >= 1.0 || em < -0.001) return Sgp4Error::MeanEccentricity;
    if (em < 1.0e-6) em = 1.0e-6;
    p.dm_drag = n.no * s.templ;
    mm = mm + p.dm_drag;
    // The angles are reduced as the model has always reduced them: the mean
    // anomaly through the mean longitude (docs/numerics.md).
    {
        double xlm = mm + argpm + nodem;
        nodem = fmod_2pi(nodem);
        argpm = fmod_2pi(argpm);
        xlm = fmod_2pi(xlm);
        mm = fmod_2pi(xlm - argpm - nodem);
    }
    p.nm = nm;
    mean.semi_major_axis_km = am * wgs72::radius_km;
    mean.eccentricity = em;
    mean.mean_motion_rad_min = nm;
    mean.inclination = s.inclm;
    mean.raan = positive_angle(nodem);
    mean.arg_perigee = positive_angle(argpm);
    mean.mean_anomaly = positive_angle(mm);

    p.ep = em;
    p.xincp = s.inclm;
    p.argpp = argpm;
    p.nodep = nodem;
    p.mp = mm;
    p.ip = SinCos{n.sin_inclo, n.cos_inclo};
    p.node_sc = s.node_sc;
    p.argp_sc = s.argp_sc;
    p.lon_sc = s.lon_sc;
    p.aycof = n.aycof;
    p.xlcof = n.xlcof;
    p.con41 = n.con41;
    p.x1mth2 = n.x1mth2;
    p.x7thm1 = n.x7thm1;
    return Sgp4Error::None;
}

// One body's long-period periodics at phase z (dpper's f2, f3 terms).
struct BodyPeriodics {
    double e, i, l, gh, h;
};
[[gnu::always_inline]] inline BodyPeriodics body_periodics(const LunarSolarTerms& b, SinCos z) {
    const double f2 = 0.5 * z.s * z.s - 0.25;
    const double f3 = -0.5 * z.s * z.c;
    return {b.e2 * f2 + b.e3 * f3, b.i2 * f2 + b.i3 * f3, b.l2 * f2 + b.l3 * f3 + b.l4 * z.s,
            b.gh2 * f2 + b.gh3 * f3 + b.gh4 * z.s, b.h2 * f2 + b.h3 * f3};
}

// The body's true anomaly to first order in its eccentricity, zf = zm + 2 e sin zm.
[[gnu::always_inline]] inline SinCos body_phase(const LunarSolarTerms& b, double t) {
    const SinCos z = sincos_of(b.zmo + b.n * t);
    return rotate(z, small_sincos(2.0 * b.e * z.s));
}

// dpper: the lunar-solar long-period periodics, and the inclination terms
// of the perturbed inclination. PerturbedEccentricity when e leaves 0..1.
[[gnu::always_inline]] inline Sgp4Error dpper(const DeepSpaceTerms& d, Sgp4Model::OpsMode mode, double t,
                                              PeriodicState& p) {
    const BodyPeriodics s = body_periodics(d.sun, body_phase(d.sun, t));
    const BodyPeriodics l = body_periodics(d.moon, body_phase(d.moon, t));
    const double pe = s.e + l.e;
    const double pinc = s.i + l.i;
    const double pl = s.l + l.l;
    double pgh = s.gh + l.gh;
    double ph = s.h + l.h;
    p.xincp = p.xincp + pinc;
    p.ep = p.ep + pe;
    // Directly, not by a rotation from the epoch's (docs/numerics.md: near
    // 180 degrees).
    p.ip = sincos_exact(p.xincp);
    if (p.xincp >= 0.2) {
        ph = ph / p.ip.s;
        pgh = pgh - p.ip.c * ph;
        p.argpp = p.argpp + pgh;
        p.nodep = p.nodep + ph;
        p.mp = p.mp + pl;
        p.node_sc = sincos_near(p.node_sc, ph, p.nodep);
    } else {
        // Low inclination: the periodics applied to the node vector (Lyddane).
        const SinCos op = p.node_sc;
        double alfdp = p.ip.s * op.s;
        double betdp = p.ip.s * op.c;
        const double dalf = ph * op.c + pinc * p.ip.c * op.s;
        const double dbet = -ph * op.s + pinc * p.ip.c * op.c;
        alfdp = alfdp + dalf;
        betdp = betdp + dbet;
        double nodep = p.nodep;
        if (nodep < 0.0 && mode == Sgp4Model::OpsMode::Afspc) nodep = nodep + two_pi;
        double xls = p.mp + p.argpp + p.ip.c * nodep;
        const double dls = pl + pgh - pinc * nodep * p.ip.s;
        xls = xls + dls;
        const double xnoh = nodep;
        nodep = std::atan2(alfdp, betdp);
        if (nodep < 0.0 && mode == Sgp4Model::OpsMode::Afspc) nodep = nodep + two_pi;
        if (std::fabs(xnoh - nodep) > pi) {
            if (nodep < xnoh)
                nodep = nodep + two_pi;
            else
                nodep = nodep - two_pi;
        }
        p.nodep = nodep;
        p.mp = p.mp + pl;
        p.argpp = xls - p.mp - p.ip.c * nodep;
        const double h = std::sqrt(alfdp * alfdp + betdp * betdp);
        p.node_sc = h > 0.0 ? SinCos{alfdp / h, betdp / h} : sincos_of(nodep);
    }
    if (p.xincp < 0.0) {
        p.xincp = -p.xincp;
        p.nodep = p.nodep + pi;
        p.argpp = p.argpp - pi;
        p.ip.s = -p.ip.s;
        p.node_sc = SinCos{-p.node_sc.s, -p.node_sc.c};
    }
    if (p.ep < 0.0 || p.ep > 1.0) return Sgp4Error::PerturbedEccentricity;
    p.argp_sc = sincos_of(p.argpp);
    // Long-period terms of the perturbed inclination.
    p.aycof = -0.5 * kJ3oJ2 * p.ip.s;
    const double one_plus_cos = std::fabs(p.ip.c + 1.0) > 1.5e-12 ? 1.0 + p.ip.c : 1.5e-12;
    p.xlcof = -0.25 * kJ3oJ2 * p.ip.s * (3.0 + 5.0 * p.ip.c) / one_plus_cos;
    const double cosisq = p.ip.c * p.ip.c;
    p.con41 = 3.0 * cosisq - 1.0;
    p.x1mth2 = 1.0 - cosisq;
    p.x7thm1 = 7.0 * cosisq - 1.0;
    return Sgp4Error::None;
}

// The long-period periodics and the solution of Kepler's equation.
struct KeplerSolution {
    double axnl = 0, aynl = 0, el2 = 0;
    double am_e = 0, dxl = 0, u = 0;  // am (1 - e^2); the long-period term of the longitude; u = xl - node
    SinCos ke;                 // sin and cos of the eccentric longitude E
    double ecose = 0, esine = 0;  // axnl cos E + aynl sin E, axnl sin E - aynl cos E
};

// The long-period periodics: axnl, aynl and the longitude u that Kepler's
// equation starts from.
[[gnu::always_inline]] inline void long_period_periodics(const PeriodicState& p, KeplerSolution& k) {
    const double ep = p.ep;
    const SinCos argp_sc = p.argp_sc;
    const double axnl = ep * argp_sc.c;
    const double aynl_e = ep * argp_sc.s;  // aynl without the long-period term
    const double am_e = p.am * (1.0 - ep * ep);
    const double temp = 1.0 / am_e;
    const double aynl = aynl_e + temp * p.aycof;
    const double dxl = temp * p.xlcof * axnl;
    const double xl = p.mp + p.argpp + p.nodep + dxl;
    k.axnl = axnl;
    k.aynl = aynl;
    k.am_e = am_e;
    k.dxl = dxl;
    k.u = fmod_2pi(xl - p.nodep);
    k.el2 = axnl * axnl + aynl * aynl;
}

// Kepler's equation in the equinoctial form E - axnl sin E + aynl cos E = u,
// in three ways by the eccentricity (docs/numerics.md: Kepler's equation).
template <bool DeepSpace>
[[gnu::always_inline]] inline void kepler(const PeriodicState& p, KeplerSolution& k) {
    const double ep = p.ep, aycof = p.aycof, xlcof = p.xlcof;
    const SinCos argp_sc = p.argp_sc;
    const double axnl = k.axnl, aynl = k.aynl, am_e = k.am_e, dxl = k.dxl, u = k.u, el2 = k.el2;
    SinCos ke;
    double ecose, esine;
    double eo1 = u;
    double tem5 = 9999.9;
    if (el2 < 9.0e-6) {
        // Eccentricity below 0.003: two Newton steps in d = E - u0, the
        // second with the first one's derivative and a series for the
        // sine and cosine of the first step.
        const SinCos k0 = DeepSpace ? sincos_of(u) : sincos_near(p.lon_sc, p.dm_drag, u - dxl);
        const double cos_d = argp_sc.c * k0.c + argp_sc.s * k0.s;
        const double sin_d = argp_sc.c * k0.s - argp_sc.s * k0.c;
        const double g0 = ep * cos_d;
        const double f0 = ep * sin_d;
        const double h1 = (DeepSpace ? 0.0 : xlcof * axnl) - aycof * k0.c;  // du + f = f0 + temp h1
        const double q = 1.0 / ((1.0 - g0) * am_e - aycof * k0.s);
        const double inv_slope = am_e * q;
        const double d1 = (f0 * am_e + h1) * q;
        const double f = axnl * k0.s - aynl * k0.c;
        const double g = axnl * k0.c + aynl * k0.s;
        const double off = d1 * d1 * (0.5 * f + d1 * (g * (1.0 / 6.0) - d1 * (f * (1.0 / 24.0))));
        // d = d1 + eps, |eps| below 1.4e-8: the turn by eps to first order.
        const double eps = -off * inv_slope;
        const SinCos s1 = small_sincos(d1);
        const SinCos sd{s1.s + eps * s1.c, s1.c - eps * s1.s};
        ke = rotate(k0, sd);
        ecose = g * sd.c - f * sd.s;
        esine = f * sd.c + g * sd.s;
    } else if (el2 < 1.0e-4) {
        // Eccentricity below 0.01: Newton's steps with the derivative of the
        // first one; every step is below 0.011 rad.
        ke = DeepSpace ? sincos_of(u) : sincos_near(p.lon_sc, p.dm_drag + dxl, u);
        double inv_slope = 0.0;
        for (int ktr = 1; std::fabs(tem5) >= 1.0e-12 && ktr <= 10; ++ktr) {
            if (ktr == 1)
                inv_slope = 1.0 / (1.0 - ke.c * axnl - ke.s * aynl);
            else
                ke = rotate(ke, small_sincos(tem5));
            tem5 = (u - aynl * ke.c + axnl * ke.s - eo1) * inv_slope;
            eo1 = eo1 + tem5;
        }
        ecose = axnl * ke.c + aynl * ke.s;
        esine = axnl * ke.s - aynl * ke.c;
    } else {
        ke = DeepSpace ? sincos_of(u) : sincos_near(p.lon_sc, p.dm_drag + dxl, u);
        for (int ktr = 1; std::fabs(tem5) >= 1.0e-12 && ktr <= 10; ++ktr) {
            if (ktr > 1) ke = sincos_near(ke, tem5, eo1);
            tem5 = 1.0 - ke.c * axnl - ke.s * aynl;
            tem5 = (u - aynl * ke.c + axnl * ke.s - eo1) / tem5;
            if (std::fabs(tem5) >= 0.95) tem5 = tem5 > 0.0 ? 0.95 : -0.95;
            eo1 = eo1 + tem5;
        }
        ecose = axnl * ke.c + aynl * ke.s;
        esine = axnl * ke.s - aynl * ke.c;
    }
    k.ke = ke;
    k.ecose = ecose;
    k.esine = esine;
}

// The short-period periodics and the position and velocity in TEME.
[[gnu::always_inline]] inline Sgp4Result short_period(const PeriodicState& p, const KeplerSolution& k,
                                                      const Sgp4Mean& mean) {
    const double am = p.am, el2 = k.el2, axnl = k.axnl, aynl = k.aynl, ecose = k.ecose, esine = k.esine;
    const SinCos ke = k.ke;
    // --- preliminary quantities
    const double pl = am * (1.0 - el2);
    if (pl < 0.0) return error_result(Sgp4Error::SemiLatusRectum);
    const double one_ecose = 1.0 - ecose;
    const double rl = am * one_ecose;
    const double a_rl = 1.0 / one_ecose;  // am / rl
    const double inv_rl = a_rl * p.inv_am;
    const double rdotl = p.sqrt_am * esine * inv_rl;
    const double rvdotl = std::sqrt(pl) * inv_rl;
    const double betal = std::sqrt(1.0 - el2);
    double temp = esine / (1.0 + betal);
    const double sinu = a_rl * (ke.s - aynl - axnl * temp);
    const double cosu = a_rl * (ke.c - axnl + aynl * temp);
    const double sin2u = (cosu + cosu) * sinu;
    const double cos2u = 1.0 - 2.0 * sinu * sinu;
    temp = 1.0 / pl;
    const double temp1 = 0.5 * wgs72::j2 * temp;
    const double temp2 = temp1 * temp;

    // --- the periodics
    const double mrt = rl * (1.0 - 1.5 * temp2 * betal * p.con41) + 0.5 * temp1 * p.x1mth2 * cos2u;
    const double dsu = -0.25 * temp2 * p.x7thm1 * sin2u;
    const double dnode = 1.5 * temp2 * p.ip.c * sin2u;
    const double dinc = 1.5 * temp2 * p.ip.c * p.ip.s * cos2u;
    const double nm_xke = p.nm * kInvXke;
    const double mvt = rdotl - nm_xke * temp1 * p.x1mth2 * sin2u;
    const double rvdot = rvdotl + nm_xke * temp1 * (p.x1mth2 * cos2u + 1.5 * p.con41);
    if (mrt < 1.0) return error_result(Sgp4Error::Decayed);

    // Argument of latitude: (sinu, cosu) is its direction (a unit vector for
    // any E), dsu the periodic.
    SinCos su;
    if (small_angle(dsu)) {
        su = rotate(SinCos{sinu, cosu}, small_sincos(dsu));
    } else {
        su = sincos_of(std::atan2(sinu, cosu) + dsu);
    }
    const SinCos nd = sincos_near(p.node_sc, dnode, p.nodep + dnode);
    const SinCos in = sincos_near(p.ip, dinc, p.xincp + dinc);

    // --- orientation vectors
    const double xmx = -nd.s * in.c;
    const double xmy = nd.c * in.c;
    const double ux = xmx * su.s + nd.c * su.c;
    const double uy = xmy * su.s + nd.s * su.c;
    const double uz = in.s * su.s;
    const double vx = xmx * su.c - nd.c * su.s;
    const double vy = xmy * su.c - nd.s * su.s;
    const double vz = in.s * su.c;

    const double rk = mrt * wgs72::radius_km;
    const Vec3 position{rk * ux, rk * uy, rk * uz};
    const Vec3 velocity{(mvt * ux + rvdot * vx) * kVkmPerSec, (mvt * uy + rvdot * vy) * kVkmPerSec,
                        (mvt * uz + rvdot * vz) * kVkmPerSec};
    if (!std::isfinite(((position.x + position.y) + (position.z + velocity.x)) + (velocity.y + velocity.z)))
        return error_result(Sgp4Error::NumericRange);
    return Sgp4Result{Sgp4Error::None, position, velocity, mean};
}

}  // namespace

// dspace's resonance: the mean motion and the mean anomaly at t from the
// integrator's last step before it and a Taylor step of the rest.
[[gnu::always_inline]] inline void Sgp4Model::dspace_resonance(double t, double nodem, double argpm, double& nm_out,
                                                               double& mm_out) const {
    const ResonanceTerms& z = deep_.resonance;
    const double theta = fmod_2pi(gsto_ + t * kRptim);
    // The integrator's steps from the epoch toward t stop at the last
    // multiple of 720 minutes within one step of t.
    const double delt = t > 0.0 ? kStep : -kStep;
    long k = long(std::fabs(t) / kStep);
    while (k > 0 && std::fabs(t - double(k - 1) * delt) < kStep) --k;
    while (std::fabs(t - double(k) * delt) >= kStep) ++k;
    const std::vector<Step>& table = t > 0.0 ? steps_forward_ : steps_backward_;
    const Step st = k < long(table.size()) ? table[size_t(k)] : resonance_far(k, delt);
    const double ft = t - double(k) * delt;
    const Rates& r = st.rates;
    const double nm = st.state.xni + r.xndt * ft + r.xnddt * ft * ft * 0.5;
    const double xl = st.state.xli + r.xldot * ft + r.xndt * ft * ft * 0.5;
    if (z.irez != 1)
        mm_out = xl - 2.0 * nodem + 2.0 * theta;
    else
        mm_out = xl - nodem - argpm + theta;
    nm_out = near_.no + (nm - near_.no);
}

// The near-earth and the deep-space model as two functions of one text: each
// is compiled without the other's branches.
template <bool DeepSpace>
Sgp4Result Sgp4Model::propagate_model(double t) const {
    SecularState s = secular_gravity_drag<DeepSpace>(near_, deep_, t);
    if constexpr (DeepSpace) {
        // dspace: the secular lunar-solar rates and the resonance.
        dspace_secular(deep_, t, s);
        if (deep_.resonance.irez != 0) dspace_resonance(t, s.nodem, s.argpm, s.nm, s.mm);
    }
    PeriodicState p;
    Sgp4Mean mean;
    if (const Sgp4Error e = mean_elements(near_, s, p, mean); e != Sgp4Error::None) return error_result(e);
    if constexpr (DeepSpace) {
        if (const Sgp4Error e = dpper(deep_, mode_, t, p); e != Sgp4Error::None) return error_result(e);
    }
    KeplerSolution k;
    long_period_periodics(p, k);
    kepler<DeepSpace>(p, k);
    return short_period(p, k, mean);
}

ZORP_TRIG_NAMESPACE_END
}  // namespace zorp
