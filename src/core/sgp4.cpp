#include "core/sgp4.h"

#include <cmath>
#include <cstdint>

namespace zorp {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;
constexpr double kDegToRad = kPi / 180.0;
constexpr double kX2o3 = 2.0 / 3.0;

// WGS-72 as the model has always used it.
constexpr double kMu = 398600.8;             // km^3/s^2
constexpr double kEarthRadius = 6378.135;    // km
constexpr double kJ2 = 0.001082616;
constexpr double kJ3 = -0.00000253881;
constexpr double kJ4 = -0.00000165597;
constexpr double kJ3oJ2 = kJ3 / kJ2;
const double kXke = 60.0 / std::sqrt(kEarthRadius * kEarthRadius * kEarthRadius / kMu);  // sqrt(mu), er^1.5/min
const double kInvXke = 1.0 / kXke;
const double kVkmPerSec = kEarthRadius * kXke / 60.0;

constexpr double kMinutesPerDay = 1440.0;
constexpr double kRevPerDayToRadPerMin = kTwoPi / kMinutesPerDay;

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

// The angle is small enough for the series below (|d| <= 0.12): their first
// left-out terms are below 1e-17 of the result there.
inline bool small_angle(double d) { return std::fabs(d) <= 0.12; }

inline SinCos small_sincos(double d) {
    // As few terms as the size of the angle needs: the first left-out term is
    // below 1e-17 of the result in each range. The cosine's terms go in pairs
    // (1 - d^2 / 2, then d^4 times the rest), which shortens its chain.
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
inline double positive_angle(double x) { return x < 0.0 ? x + kTwoPi : x; }

// floor() for the magnitudes of dates, without the library call.
inline double floor_of(double x) {
    if (!(std::fabs(x) < 4.0e18)) return std::floor(x);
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
    double g = turns * kTwoPi;
    if (g >= kTwoPi) g -= kTwoPi;
    return g;
}

Sgp4Model::Sgp4Model(const ElementSet& e, OpsMode mode) : mode_(mode) {
    // --- the elements in the model's units
    epoch_year_start_us_ = micros_of(year_start(e.epoch_year));
    epoch_minutes_ = (e.epoch_day - 1.0) * kMinutesPerDay;
    {
        const double day_whole = std::floor(e.epoch_day);
        epoch_jd_ = JulianDate{2440587.5 + double(days_from_civil(e.epoch_year, 1, 1)) + (day_whole - 1.0),
                               e.epoch_day - day_whole};
    }
    // The model's epoch: days from 1949 December 31 0h UTC (JD 2433281.5),
    // formed from the Julian date held in one double, as the model has always
    // formed it. That rounds the epoch to about 40 microseconds, and the
    // reference results carry the rounding: in orbits that reach out toward
    // the Moon the lunar terms show it at the 1e-6 km level.
    const double epoch = (epoch_jd_.whole + epoch_jd_.fraction) - 2433281.5;
    ecco_ = e.eccentricity;
    inclo_ = e.inclination * kDegToRad;
    nodeo_ = e.raan * kDegToRad;
    argpo_ = e.arg_perigee * kDegToRad;
    mo_ = e.mean_anomaly * kDegToRad;
    bstar_ = e.bstar;
    const double no_kozai = e.mean_motion / (kMinutesPerDay / kTwoPi);

    if (!(ecco_ >= 0.0 && ecco_ < 1.0) || !std::isfinite(inclo_) || !std::isfinite(nodeo_) ||
        !std::isfinite(argpo_) || !std::isfinite(mo_) || !std::isfinite(bstar_)) {
        init_error_ = Sgp4Error::MeanEccentricity;
        return;
    }
    if (!(no_kozai > 0.0) || !std::isfinite(no_kozai)) {
        init_error_ = Sgp4Error::MeanMotion;
        return;
    }

    // --- the mean motion and semi-major axis from the Kozai mean motion
    const double eccsq = ecco_ * ecco_;
    const double omeosq = 1.0 - eccsq;
    const double rteosq = std::sqrt(omeosq);
    const double cosio = std::cos(inclo_);
    const double cosio2 = cosio * cosio;
    {
        const double ak = std::pow(kXke / no_kozai, kX2o3);
        const double d1 = 0.75 * kJ2 * (3.0 * cosio2 - 1.0) / (rteosq * omeosq);
        double del = d1 / (ak * ak);
        const double adel = ak * (1.0 - del * del - del * (1.0 / 3.0 + 134.0 * del * del / 81.0));
        del = d1 / (adel * adel);
        no_ = no_kozai / (1.0 + del);
    }
    const double ao = std::pow(kXke / no_, kX2o3);
    a_no_ = ao;
    const double sinio = std::sin(inclo_);
    sin_inclo_ = sinio;
    cos_inclo_ = cosio;
    const double po = ao * omeosq;
    const double con42 = 1.0 - 5.0 * cosio2;
    con41_ = -con42 - cosio2 - cosio2;
    const double posq = po * po;
    const double rp = ao * (1.0 - ecco_);

    // Sidereal time at the epoch.
    if (mode_ == OpsMode::Afspc) {
        const double ts70 = epoch - 7305.0;
        const double ds70 = std::floor(ts70 + 1.0e-8);
        const double tfrac = ts70 - ds70;
        const double c1 = 1.72027916940703639e-2;
        const double thgr70 = 1.7321343856509374;
        const double fk5r = 5.07551419432269442e-15;
        const double c1p2p = c1 + kTwoPi;
        gsto_ = std::fmod(thgr70 + c1 * ds70 + c1p2p * tfrac + ts70 * ts70 * fk5r, kTwoPi);
        if (gsto_ < 0.0) gsto_ += kTwoPi;
    } else {
        gsto_ = gmst_iau82(epoch + 2433281.5, 0.0);
    }

    // --- near-earth secular and drag terms
    simple_drag_ = rp < (220.0 / kEarthRadius + 1.0);
    double sfour = 78.0 / kEarthRadius + 1.0;
    double qzms24 = std::pow((120.0 - 78.0) / kEarthRadius, 4.0);
    const double perige = (rp - 1.0) * kEarthRadius;
    if (perige < 156.0) {  // low perigee: the density function's s and q0 change
        sfour = perige - 78.0;
        if (perige < 98.0) sfour = 20.0;
        qzms24 = std::pow((120.0 - sfour) / kEarthRadius, 4.0);
        sfour = sfour / kEarthRadius + 1.0;
    }
    const double pinvsq = 1.0 / posq;
    const double tsi = 1.0 / (ao - sfour);
    eta_ = ao * ecco_ * tsi;
    const double etasq = eta_ * eta_;
    const double eeta = ecco_ * eta_;
    const double psisq = std::fabs(1.0 - etasq);
    const double coef = qzms24 * std::pow(tsi, 4.0);
    const double coef1 = coef / std::pow(psisq, 3.5);
    const double cc2 = coef1 * no_ *
                       (ao * (1.0 + 1.5 * etasq + eeta * (4.0 + etasq)) +
                        0.375 * kJ2 * tsi / psisq * con41_ * (8.0 + 3.0 * etasq * (8.0 + etasq)));
    cc1_ = bstar_ * cc2;
    double cc3 = 0.0;
    if (ecco_ > 1.0e-4) cc3 = -2.0 * coef * tsi * kJ3oJ2 * no_ * sinio / ecco_;
    x1mth2_ = 1.0 - cosio2;
    const double cc4 =
        2.0 * no_ * coef1 * ao * omeosq *
        (eta_ * (2.0 + 0.5 * etasq) + ecco_ * (0.5 + 2.0 * etasq) -
         kJ2 * tsi / (ao * psisq) *
             (-3.0 * con41_ * (1.0 - 2.0 * eeta + etasq * (1.5 - 0.5 * eeta)) +
              0.75 * x1mth2_ * (2.0 * etasq - eeta * (1.0 + etasq)) * std::cos(2.0 * argpo_)));
    const double cc5 = 2.0 * coef1 * ao * omeosq * (1.0 + 2.75 * (etasq + eeta) + eeta * etasq);
    bstar_cc4_ = bstar_ * cc4;
    bstar_cc5_ = bstar_ * cc5;
    const double cosio4 = cosio2 * cosio2;
    const double temp1 = 1.5 * kJ2 * pinvsq * no_;
    const double temp2 = 0.5 * temp1 * kJ2 * pinvsq;
    const double temp3 = -0.46875 * kJ4 * pinvsq * pinvsq * no_;
    mdot_ = no_ + 0.5 * temp1 * rteosq * con41_ +
            0.0625 * temp2 * rteosq * (13.0 - 78.0 * cosio2 + 137.0 * cosio4);
    argpdot_ = -0.5 * temp1 * con42 + 0.0625 * temp2 * (7.0 - 114.0 * cosio2 + 395.0 * cosio4) +
               temp3 * (3.0 - 36.0 * cosio2 + 49.0 * cosio4);
    const double xhdot1 = -temp1 * cosio;
    nodedot_ = xhdot1 + (0.5 * temp2 * (4.0 - 19.0 * cosio2) + 2.0 * temp3 * (3.0 - 7.0 * cosio2)) * cosio;
    const double xpidot = argpdot_ + nodedot_;
    omgcof_ = bstar_ * cc3 * std::cos(argpo_);
    xmcof_ = 0.0;
    if (ecco_ > 1.0e-4) xmcof_ = -kX2o3 * coef * bstar_ / eeta;
    nodecf_ = 3.5 * omeosq * xhdot1 * cc1_;
    t2cof_ = 1.5 * cc1_;
    // At 180 degrees inclination 1 + cos i vanishes; a small number stands in.
    const double one_plus_cos = std::fabs(cosio + 1.0) > 1.5e-12 ? 1.0 + cosio : 1.5e-12;
    xlcof_ = -0.25 * kJ3oJ2 * sinio * (3.0 + 5.0 * cosio) / one_plus_cos;
    aycof_ = -0.5 * kJ3oJ2 * sinio;
    const double delmotemp = 1.0 + eta_ * std::cos(mo_);
    delmo_ = delmotemp * delmotemp * delmotemp;
    sinmao_ = std::sin(mo_);
    x7thm1_ = 7.0 * cosio2 - 1.0;

    if (kTwoPi / no_ >= 225.0) {
        // --- deep space: the lunar-solar terms
        deep_space_ = true;
        simple_drag_ = true;
        constexpr double c1ss = 2.9864797e-6, c1l = 4.7968065e-7;
        constexpr double zsinis = 0.39785416, zcosis = 0.91744867;
        constexpr double zcosgs = 0.1945905, zsings = -0.98088458;
        const double nm = no_, em = ecco_;
        const double snodm = std::sin(nodeo_), cnodm = std::cos(nodeo_);
        const double sinomm = std::sin(argpo_), cosomm = std::cos(argpo_);
        const double sinim = sinio, cosim = cosio;
        const double emsq = em * em;
        const double betasq = 1.0 - emsq;
        const double rtemsq = std::sqrt(betasq);
        const double day = epoch + 18261.5;  // days from 1900 January 0.5
        const double xnodce = std::fmod(4.5236020 - 9.2422029e-4 * day, kTwoPi);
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

        // Two passes: the sun, then the moon.
        struct Body {
            double s1, s2, s3, s4, s5, s6, s7;
            double z1, z2, z3, z11, z12, z13, z21, z22, z23, z31, z32, z33;
        } body[2];
        double zcosg = zcosgs, zsing = zsings, zcosi = zcosis, zsini = zsinis;
        double zcosh = cnodm, zsinh = snodm, cc = c1ss;
        const double xnoi = 1.0 / nm;
        for (int lsflg = 0; lsflg < 2; ++lsflg) {
            Body& b = body[lsflg];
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
            b.z12 = -6.0 * (a1 * a6 + a3 * a5) +
                    emsq * (-24.0 * (x2 * x7 + x1 * x8) - 6.0 * (x3 * x6 + x4 * x5));
            b.z13 = -6.0 * a3 * a6 + emsq * (-24.0 * x2 * x8 - 6.0 * x4 * x6);
            b.z21 = 6.0 * a2 * a5 + emsq * (24.0 * x1 * x5 - 6.0 * x3 * x7);
            b.z22 = 6.0 * (a4 * a5 + a2 * a6) +
                    emsq * (24.0 * (x2 * x5 + x1 * x6) - 6.0 * (x4 * x7 + x3 * x8));
            b.z23 = 6.0 * a4 * a6 + emsq * (24.0 * x2 * x6 - 6.0 * x4 * x8);
            b.z1 = b.z1 + b.z1 + betasq * b.z31;
            b.z2 = b.z2 + b.z2 + betasq * b.z32;
            b.z3 = b.z3 + b.z3 + betasq * b.z33;
            b.s3 = cc * xnoi;
            b.s2 = -0.5 * b.s3 / rtemsq;
            b.s4 = b.s3 * rtemsq;
            b.s1 = -15.0 * em * b.s4;
            b.s5 = x1 * x3 + x2 * x4;
            b.s6 = x2 * x3 + x1 * x4;
            b.s7 = x2 * x4 - x1 * x3;
            // The moon's pass: its orbit's orientation.
            zcosg = zcosgl;
            zsing = zsingl;
            zcosi = zcosil;
            zsini = zsinil;
            zcosh = zcoshl * cnodm + zsinhl * snodm;
            zsinh = snodm * zcoshl - cnodm * zsinhl;
            cc = c1l;
        }
        const Body& s = body[0];
        const Body& l = body[1];
        zmol_ = std::fmod(4.7199672 + 0.22997150 * day - gam, kTwoPi);
        zmos_ = std::fmod(6.2565837 + 0.017201977 * day, kTwoPi);
        se2_ = 2.0 * s.s1 * s.s6;
        se3_ = 2.0 * s.s1 * s.s7;
        si2_ = 2.0 * s.s2 * s.z12;
        si3_ = 2.0 * s.s2 * (s.z13 - s.z11);
        sl2_ = -2.0 * s.s3 * s.z2;
        sl3_ = -2.0 * s.s3 * (s.z3 - s.z1);
        sl4_ = -2.0 * s.s3 * (-21.0 - 9.0 * emsq) * kZes;
        sgh2_ = 2.0 * s.s4 * s.z32;
        sgh3_ = 2.0 * s.s4 * (s.z33 - s.z31);
        sgh4_ = -18.0 * s.s4 * kZes;
        sh2_ = -2.0 * s.s2 * s.z22;
        sh3_ = -2.0 * s.s2 * (s.z23 - s.z21);
        ee2_ = 2.0 * l.s1 * l.s6;
        e3_ = 2.0 * l.s1 * l.s7;
        xi2_ = 2.0 * l.s2 * l.z12;
        xi3_ = 2.0 * l.s2 * (l.z13 - l.z11);
        xl2_ = -2.0 * l.s3 * l.z2;
        xl3_ = -2.0 * l.s3 * (l.z3 - l.z1);
        xl4_ = -2.0 * l.s3 * (-21.0 - 9.0 * emsq) * kZel;
        xgh2_ = 2.0 * l.s4 * l.z32;
        xgh3_ = 2.0 * l.s4 * (l.z33 - l.z31);
        xgh4_ = -18.0 * l.s4 * kZel;
        xh2_ = -2.0 * l.s2 * l.z22;
        xh3_ = -2.0 * l.s2 * (l.z23 - l.z21);

        // --- deep space: secular rates of the lunar-solar terms
        irez_ = 0;
        if (nm < 0.0052359877 && nm > 0.0034906585) irez_ = 1;
        if (nm >= 8.26e-3 && nm <= 9.24e-3 && em >= 0.5) irez_ = 2;
        const double ses = s.s1 * kZns * s.s5;
        const double sis = s.s2 * kZns * (s.z11 + s.z13);
        const double sls = -kZns * s.s3 * (s.z1 + s.z3 - 14.0 - 6.0 * emsq);
        const double sghs = s.s4 * kZns * (s.z31 + s.z33 - 6.0);
        double shs = -kZns * s.s2 * (s.z21 + s.z23);
        // Near 0 and 180 degrees inclination the node terms are left out.
        const bool node_terms = !(inclo_ < 5.2359877e-2 || inclo_ > kPi - 5.2359877e-2);
        if (!node_terms) shs = 0.0;
        if (sinim != 0.0) shs = shs / sinim;
        const double sgs = sghs - cosim * shs;
        dedt_ = ses + l.s1 * kZnl * l.s5;
        didt_ = sis + l.s2 * kZnl * (l.z11 + l.z13);
        dmdt_ = sls - kZnl * l.s3 * (l.z1 + l.z3 - 14.0 - 6.0 * emsq);
        const double sghl = l.s4 * kZnl * (l.z31 + l.z33 - 6.0);
        double shll = -kZnl * l.s2 * (l.z21 + l.z23);
        if (!node_terms) shll = 0.0;
        domdt_ = sgs + sghl;
        dnodt_ = shs;
        if (sinim != 0.0) {
            domdt_ = domdt_ - cosim / sinim * shll;
            dnodt_ = dnodt_ + shll / sinim;
        }

        // --- deep space: the geopotential resonance
        const double theta = std::fmod(gsto_, kTwoPi);
        if (irez_ != 0) {
            const double aonv = std::pow(nm / kXke, kX2o3);
            if (irez_ == 2) {  // half-day orbits
                constexpr double root22 = 1.7891679e-6, root32 = 3.7393792e-7, root44 = 7.3636953e-9,
                                 root52 = 1.1428639e-7, root54 = 2.1765803e-9;
                const double cosisq = cosim * cosim;
                const double e1 = ecco_, e1sq = eccsq, eoc = e1 * e1sq;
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
                const double f542 = 29.53125 * sinim *
                                    (2.0 - 8.0 * cosim + cosisq * (-12.0 + 8.0 * cosim + 10.0 * cosisq));
                const double f543 = 29.53125 * sinim *
                                    (-2.0 - 8.0 * cosim + cosisq * (12.0 + 8.0 * cosim - 10.0 * cosisq));
                const double xno2 = nm * nm;
                const double ainv2 = aonv * aonv;
                double t1 = 3.0 * xno2 * ainv2;
                double tp = t1 * root22;
                d2201_ = tp * f220 * g201;
                d2211_ = tp * f221 * g211;
                t1 = t1 * aonv;
                tp = t1 * root32;
                d3210_ = tp * f321 * g310;
                d3222_ = tp * f322 * g322;
                t1 = t1 * aonv;
                tp = 2.0 * t1 * root44;
                d4410_ = tp * f441 * g410;
                d4422_ = tp * f442 * g422;
                t1 = t1 * aonv;
                tp = t1 * root52;
                d5220_ = tp * f522 * g520;
                d5232_ = tp * f523 * g532;
                tp = 2.0 * t1 * root54;
                d5421_ = tp * f542 * g521;
                d5433_ = tp * f543 * g533;
                xlamo_ = std::fmod(mo_ + nodeo_ + nodeo_ - theta - theta, kTwoPi);
                xfact_ = mdot_ + dmdt_ + 2.0 * (nodedot_ + dnodt_ - kRptim) - no_;
            } else {  // synchronous orbits
                constexpr double q22 = 1.7891679e-6, q31 = 2.1460748e-6, q33 = 2.2123015e-7;
                const double g200 = 1.0 + emsq * (-2.5 + 0.8125 * emsq);
                const double g310 = 1.0 + 2.0 * emsq;
                const double g300 = 1.0 + emsq * (-6.0 + 6.60937 * emsq);
                const double f220 = 0.75 * (1.0 + cosim) * (1.0 + cosim);
                const double f311 = 0.9375 * sinim * sinim * (1.0 + 3.0 * cosim) - 0.75 * (1.0 + cosim);
                double f330 = 1.0 + cosim;
                f330 = 1.875 * f330 * f330 * f330;
                del1_ = 3.0 * nm * nm * aonv * aonv;
                del2_ = 2.0 * del1_ * f220 * g200 * q22;
                del3_ = 3.0 * del1_ * f330 * g300 * q33 * aonv;
                del1_ = del1_ * f311 * g310 * q31 * aonv;
                xlamo_ = std::fmod(mo_ + nodeo_ + argpo_ - theta, kTwoPi);
                xfact_ = mdot_ + xpidot - kRptim + dmdt_ + domdt_ + dnodt_ - no_;
            }
            make_resonance_table();
        }
    } else {
        // --- near earth: the drag terms of the higher powers of time
        const double cc1sq = cc1_ * cc1_;
        d2_ = 4.0 * ao * tsi * cc1sq;
        const double temp = d2_ * tsi * cc1_ / 3.0;
        d3_ = (17.0 * ao + sfour) * temp;
        d4_ = 0.5 * temp * ao * tsi * (221.0 * ao + 31.0 * sfour) * cc1_;
        t3cof_ = d2_ + 2.0 * cc1sq;
        t4cof_ = 0.25 * (3.0 * d3_ + cc1_ * (12.0 * d2_ + 10.0 * cc1sq));
        t5cof_ = 0.2 * (3.0 * d4_ + 12.0 * cc1_ * d3_ + 6.0 * d2_ * d2_ + 15.0 * cc1sq * (2.0 * d2_ + cc1sq));
    }

    // The state at the epoch decides whether the set can be used at all.
    init_error_ = propagate_checked(0.0).error;
}

// --- the resonance integration (Euler-Maclaurin steps of 720 minutes)

namespace {
// Fixed phases of the resonance terms.
constexpr double kFasx2 = 0.13130908, kFasx4 = 2.8843198, kFasx6 = 0.37448087;
constexpr double kG22 = 5.7686396, kG32 = 0.95240898, kG44 = 1.8014998, kG52 = 1.0508330,
                 kG54 = 4.4108898;
}  // namespace

Sgp4Model::Rates Sgp4Model::resonance_rates(double atime, const Integrator& st) const {
    // Each term is d * sin(phase) for xndt and d * cos(phase) (times the
    // multiple of the longitude in the phase) for xnddt; the phases are sums of
    // the longitude, the argument of perigee and a constant, so they are
    // formed as products of unit complex numbers.
    Rates r;
    r.xldot = st.xni + xfact_;
    const SinCos lon = sincos_of(st.xli);
    if (irez_ != 2) {
        const SinCos l2 = cmul(lon, lon);
        const SinCos l3 = cmul(l2, lon);
        const SinCos p1 = cmul(lon, sincos_of(-kFasx2));
        const SinCos p2 = cmul(l2, sincos_of(-2.0 * kFasx4));
        const SinCos p3 = cmul(l3, sincos_of(-3.0 * kFasx6));
        r.xndt = del1_ * p1.s + del2_ * p2.s + del3_ * p3.s;
        r.xnddt = (del1_ * p1.c + 2.0 * del2_ * p2.c + 3.0 * del3_ * p3.c) * r.xldot;
        return r;
    }
    const double xomi = argpo_ + argpdot_ * atime;
    const SinCos w = sincos_of(xomi);
    const SinCos w2 = cmul(w, w);
    const SinCos l2 = cmul(lon, lon);
    // Terms in the longitude once (a) and twice (b), as complex sums.
    auto term = [](SinCos g, double d_plus, SinCos wv, double d_minus, bool conj_minus) {
        // g * (d_plus * wv + d_minus * (conj(wv) or 1))
        SinCos z;
        if (conj_minus) {
            z = {d_plus * wv.s - d_minus * wv.s, d_plus * wv.c + d_minus * wv.c};
        } else {
            z = {d_plus * wv.s, d_plus * wv.c + d_minus};
        }
        return cmul(g, z);
    };
    const SinCos g22 = sincos_of(-kG22), g32 = sincos_of(-kG32), g44 = sincos_of(-kG44),
                 g52 = sincos_of(-kG52), g54 = sincos_of(-kG54);
    const SinCos a1 = term(g22, d2201_, w2, d2211_, false);
    const SinCos a2 = term(g32, d3210_, w, d3222_, true);
    const SinCos a3 = term(g52, d5220_, w, d5232_, true);
    const SinCos a{a1.s + a2.s + a3.s, a1.c + a2.c + a3.c};
    const SinCos b1 = term(g44, d4410_, w2, d4422_, false);
    const SinCos b2 = term(g54, d5421_, w, d5433_, true);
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

void Sgp4Model::make_resonance_table() {
    auto fill = [this](std::vector<Step>& table, int steps, double delt) {
        table.resize(size_t(steps) + 1);
        table[0].state = Integrator{xlamo_, no_};
        table[0].rates = resonance_rates(0.0, table[0].state);
        for (int k = 1; k <= steps; ++k) {
            table[k].state = resonance_step(table[k - 1].state, table[k - 1].rates, delt);
            table[k].rates = resonance_rates(k * delt, table[k].state);
        }
    };
    fill(steps_forward_, kStepsForward, kStep);
    fill(steps_backward_, kStepsBackward, -kStep);
}

// --- propagation

Sgp4Result Sgp4Model::propagate(double tsince) const {
    if (init_error_ != Sgp4Error::None) return error_result(init_error_);
    if (!(std::fabs(tsince) <= kMaxMinutes)) return error_result(Sgp4Error::NumericRange);
    return propagate_checked(tsince);
}


Sgp4Result Sgp4Model::propagate_checked(double t) const {
    return deep_space_ ? propagate_model<true>(t) : propagate_model<false>(t);
}

// The near-earth and the deep-space model as two functions of one text: each
// is compiled without the other's branches.
template <bool DeepSpace>
Sgp4Result Sgp4Model::propagate_model(double t) const {
    // --- secular gravity and atmospheric drag
    const double t2 = t * t;
    const double xmdf = mo_ + mdot_ * t;
    const double argpdf = argpo_ + argpdot_ * t;
    const double nodedf = nodeo_ + nodedot_ * t;
    double argpm = argpdf;
    double mm = xmdf;
    double nodem = nodedf + nodecf_ * t2;
    if constexpr (DeepSpace) nodem = nodem + dnodt_ * t;
    // The sines and cosines that follow from the secular angles alone come
    // first: the near-earth model reaches all the later ones from these by
    // small rotations, and none of the three waits for another.
    SinCos mm_sc, argp_sc;
    if constexpr (!DeepSpace) {
        mm_sc = sincos_of(xmdf);
        argp_sc = sincos_of(argpdf);
    }
    SinCos node_sc = sincos_of(nodem);
    double tempa = 1.0 - cc1_ * t;
    double tempe = bstar_cc4_ * t;
    double drag_e = 0.0;  // the eccentricity's drag term of sin mm: em is ecco - tempe - drag_e
    double templ = t2cof_ * t2;
    // sin and cos of xmdf + argpdf: the mean longitude from the perigee,
    // which the drag terms below leave alone (they add to one what they take
    // from the other).
    const SinCos lon_sc = cmul(mm_sc, argp_sc);
    if (!simple_drag_) {
        const double delomg = omgcof_ * t;
        const double delmtemp = 1.0 + eta_ * mm_sc.c;
        const double delm = xmcof_ * (delmtemp * delmtemp * delmtemp - delmo_);
        const double temp = delomg + delm;
        mm = xmdf + temp;
        argpm = argpdf - temp;
        // The eccentricity waits for bstar cc5 sin mm alone: the turn by temp
        // is applied to sin and cos of xmdf already multiplied by bstar cc5.
        if (small_angle(temp)) {
            const SinCos d = small_sincos(temp);
            drag_e = (bstar_cc5_ * mm_sc.s) * d.c + (bstar_cc5_ * mm_sc.c) * d.s;
            argp_sc = rotate(argp_sc, SinCos{-d.s, d.c});
        } else {
            drag_e = bstar_cc5_ * sincos_of(mm).s;
            argp_sc = sincos_of(argpm);
        }
        const double t3 = t2 * t;
        const double t4 = t3 * t;
        tempa = tempa - d2_ * t2 - d3_ * t3 - d4_ * t4;
        tempe = tempe - bstar_cc5_ * sinmao_;
        templ = templ + t3cof_ * t3 + t4 * (t4cof_ + t * t5cof_);
    }
    double nm = no_;
    double em = ecco_;
    double inclm = inclo_;
    if constexpr (DeepSpace) {
        // Secular lunar-solar rates (the node's is above).
        em = em + dedt_ * t;
        inclm = inclm + didt_ * t;
        argpm = argpm + domdt_ * t;
        mm = mm + dmdt_ * t;
        if (irez_ != 0) {
            const double theta = fmod_2pi(gsto_ + t * kRptim);
            // The integrator's steps from the epoch toward t stop at the last
            // multiple of 720 minutes within one step of t.
            const double delt = t > 0.0 ? kStep : -kStep;
            const std::vector<Step>& table = t > 0.0 ? steps_forward_ : steps_backward_;
            long k = long(std::fabs(t) / kStep);
            while (k > 0 && std::fabs(t - double(k - 1) * delt) < kStep) --k;
            while (std::fabs(t - double(k) * delt) >= kStep) ++k;
            const long last = long(table.size()) - 1;
            Step st = table[size_t(k < last ? k : last)];
            for (long j = last; j < k; ++j) {
                st.state = resonance_step(st.state, st.rates, delt);
                st.rates = resonance_rates(double(j + 1) * delt, st.state);
            }
            const double ft = t - double(k) * delt;
            const Rates& r = st.rates;
            nm = st.state.xni + r.xndt * ft + r.xnddt * ft * ft * 0.5;
            const double xl = st.state.xli + r.xldot * ft + r.xndt * ft * ft * 0.5;
            if (irez_ != 1)
                mm = xl - 2.0 * nodem + 2.0 * theta;
            else
                mm = xl - nodem - argpm + theta;
            nm = no_ + (nm - no_);
        }
    }
    if (nm <= 0.0) return error_result(Sgp4Error::MeanMotion);
    double am;
    if (nm == no_)
        am = a_no_ * tempa * tempa;
    else
        am = std::pow(kXke / nm, kX2o3) * tempa * tempa;
    const double sqrt_am = std::sqrt(am);
    const double inv_am = 1.0 / am;
    nm = kXke / (am * sqrt_am);
    em = (em - tempe) - drag_e;
    if (em >= 1.0 || em < -0.001) return error_result(Sgp4Error::MeanEccentricity);
    if (em < 1.0e-6) em = 1.0e-6;
    const double dm_drag = no_ * templ;
    mm = mm + dm_drag;
    // The angles are reduced as the model has always reduced them: the mean
    // anomaly through the mean longitude. Far from the epoch the angles are
    // thousands of radians, and the rounding of this sequence shows in the
    // reference results.
    {
        double xlm = mm + argpm + nodem;
        nodem = fmod_2pi(nodem);
        argpm = fmod_2pi(argpm);
        xlm = fmod_2pi(xlm);
        mm = fmod_2pi(xlm - argpm - nodem);
    }

    Sgp4Mean mean;
    mean.semi_major_axis_km = am * kEarthRadius;
    mean.eccentricity = em;
    mean.mean_motion_rad_min = nm;
    mean.inclination = inclm;
    mean.raan = positive_angle(nodem);
    mean.arg_perigee = positive_angle(argpm);
    mean.mean_anomaly = positive_angle(mm);

    // --- lunar-solar periodics
    double ep = em, xincp = inclm, argpp = argpm, nodep = nodem, mp = mm;
    SinCos ip{sin_inclo_, cos_inclo_};
    double aycof = aycof_, xlcof = xlcof_, con41 = con41_, x1mth2 = x1mth2_, x7thm1 = x7thm1_;
    if constexpr (DeepSpace) {
        // Sun, then moon: the phase of each in its orbit.
        auto phase = [](double zm, double ze) {
            const SinCos z = sincos_of(zm);
            return rotate(z, small_sincos(2.0 * ze * z.s));  // zf = zm + 2 e sin zm
        };
        const SinCos zs = phase(zmos_ + kZns * t, kZes);
        const SinCos zl = phase(zmol_ + kZnl * t, kZel);
        double f2 = 0.5 * zs.s * zs.s - 0.25;
        double f3 = -0.5 * zs.s * zs.c;
        const double ses = se2_ * f2 + se3_ * f3;
        const double sis = si2_ * f2 + si3_ * f3;
        const double sls = sl2_ * f2 + sl3_ * f3 + sl4_ * zs.s;
        const double sghs = sgh2_ * f2 + sgh3_ * f3 + sgh4_ * zs.s;
        const double shs = sh2_ * f2 + sh3_ * f3;
        f2 = 0.5 * zl.s * zl.s - 0.25;
        f3 = -0.5 * zl.s * zl.c;
        const double sel = ee2_ * f2 + e3_ * f3;
        const double sil = xi2_ * f2 + xi3_ * f3;
        const double sll = xl2_ * f2 + xl3_ * f3 + xl4_ * zl.s;
        const double sghl = xgh2_ * f2 + xgh3_ * f3 + xgh4_ * zl.s;
        const double shll = xh2_ * f2 + xh3_ * f3;
        const double pe = ses + sel;
        const double pinc = sis + sil;
        const double pl = sls + sll;
        double pgh = sghs + sghl;
        double ph = shs + shll;
        xincp = xincp + pinc;
        ep = ep + pe;
        // Directly, not by a rotation from the epoch's: near 180 degrees the
        // long-period term divides by 1 + cos i, which takes the rounding of
        // this cosine from a few 1e-16 up to 1e-8.
        ip = sincos_exact(xincp);
        if (xincp >= 0.2) {
            ph = ph / ip.s;
            pgh = pgh - ip.c * ph;
            argpp = argpp + pgh;
            nodep = nodep + ph;
            mp = mp + pl;
            node_sc = sincos_near(node_sc, ph, nodep);
        } else {
            // Low inclination: the periodics applied to the node vector (Lyddane).
            const SinCos op = node_sc;
            double alfdp = ip.s * op.s;
            double betdp = ip.s * op.c;
            const double dalf = ph * op.c + pinc * ip.c * op.s;
            const double dbet = -ph * op.s + pinc * ip.c * op.c;
            alfdp = alfdp + dalf;
            betdp = betdp + dbet;
            if (nodep < 0.0 && mode_ == OpsMode::Afspc) nodep = nodep + kTwoPi;
            double xls = mp + argpp + ip.c * nodep;
            const double dls = pl + pgh - pinc * nodep * ip.s;
            xls = xls + dls;
            const double xnoh = nodep;
            nodep = std::atan2(alfdp, betdp);
            if (nodep < 0.0 && mode_ == OpsMode::Afspc) nodep = nodep + kTwoPi;
            if (std::fabs(xnoh - nodep) > kPi) {
                if (nodep < xnoh)
                    nodep = nodep + kTwoPi;
                else
                    nodep = nodep - kTwoPi;
            }
            mp = mp + pl;
            argpp = xls - mp - ip.c * nodep;
            const double h = std::sqrt(alfdp * alfdp + betdp * betdp);
            node_sc = h > 0.0 ? SinCos{alfdp / h, betdp / h} : sincos_of(nodep);
        }
        if (xincp < 0.0) {
            xincp = -xincp;
            nodep = nodep + kPi;
            argpp = argpp - kPi;
            ip.s = -ip.s;
            node_sc = SinCos{-node_sc.s, -node_sc.c};
        }
        if (ep < 0.0 || ep > 1.0) return error_result(Sgp4Error::PerturbedEccentricity);
        argp_sc = sincos_of(argpp);
        // Long-period terms of the perturbed inclination.
        aycof = -0.5 * kJ3oJ2 * ip.s;
        const double one_plus_cos = std::fabs(ip.c + 1.0) > 1.5e-12 ? 1.0 + ip.c : 1.5e-12;
        xlcof = -0.25 * kJ3oJ2 * ip.s * (3.0 + 5.0 * ip.c) / one_plus_cos;
        const double cosisq = ip.c * ip.c;
        con41 = 3.0 * cosisq - 1.0;
        x1mth2 = 1.0 - cosisq;
        x7thm1 = 7.0 * cosisq - 1.0;
    }

    // --- long-period periodics
    const double axnl = ep * argp_sc.c;
    const double aynl_e = ep * argp_sc.s;  // aynl without the long-period term
    const double am_e = am * (1.0 - ep * ep);
    double temp = 1.0 / am_e;
    const double aynl = aynl_e + temp * aycof;
    const double dxl = temp * xlcof * axnl;
    const double xl = mp + argpp + nodep + dxl;

    // --- Kepler's equation in the equinoctial form: E - axnl sin E + aynl cos E = u
    const double u = fmod_2pi(xl - nodep);
    const double el2 = axnl * axnl + aynl * aynl;
    SinCos ke;
    double ecose, esine;  // axnl cos E + aynl sin E, axnl sin E - aynl cos E
    double eo1 = u;
    double tem5 = 9999.9;
    if (el2 < 9.0e-6) {
        // Eccentricity below 0.003: two Newton steps, the second with the
        // first one's derivative. From E - u <= e / (1 - e), the first leaves
        // at most e^3 / 2 and the second e^5 / 2 (1.3e-13 rad): closer than
        // the iteration's own test of 1e-12 asks.
        //
        // The steps are taken in d = E - u0 from an angle u0 = u - du whose
        // sine and cosine are at hand before the long-period terms (the near-
        // earth model's u0 leaves out dxl; the deep-space model's is u). With
        // f = axnl sin u0 - aynl cos u0 and g = axnl cos u0 + aynl sin u0 the
        // equation reads d = du + f cos d + g sin d. The first step from d = 0
        // gives d1 = (du + f) / (1 - g); at d1 the equation is off by
        // f (1 - cos d1) + g (d1 - sin d1), here as its series to d1^4 (the
        // terms left out are below 1e-17 for |d1| <= 0.0031), so the second
        // step, eps, needs no sine and cosine of d1.
        const SinCos k0 = DeepSpace ? sincos_of(u) : sincos_near(lon_sc, dm_drag, u - dxl);
        // 1 - g and du + f split into the parts without and with the
        // long-period terms (those go with temp = 1 / am_e), so that d1 and
        // 1 / (1 - g) come from one division, which need not wait for temp.
        // g0 = ep cos(u0 - argp), f0 = ep sin(u0 - argp): the angles' part
        // does not wait for ep.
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
        // d = d1 + eps, |eps| below 1.4e-8: the turn by eps to first order
        // (eps^2 / 2 < 1e-16 left out of its cosine).
        const double eps = -off * inv_slope;
        const SinCos s1 = small_sincos(d1);
        const SinCos sd{s1.s + eps * s1.c, s1.c - eps * s1.s};
        ke = rotate(k0, sd);
        ecose = g * sd.c - f * sd.s;
        esine = f * sd.c + g * sd.s;
    } else if (el2 < 1.0e-4) {
        // Eccentricity below 0.01: Newton's steps with the derivative of the
        // first one. Each step then shrinks the error by e * |E - u| or more,
        // and it stops on the same test, so E is as good as with a fresh
        // derivative in every step; every step is below 0.011 rad.
        ke = DeepSpace ? sincos_of(u) : sincos_near(lon_sc, dm_drag + dxl, u);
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
        ke = DeepSpace ? sincos_of(u) : sincos_near(lon_sc, dm_drag + dxl, u);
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

    // --- short-period preliminary quantities
    const double pl = am * (1.0 - el2);
    if (pl < 0.0) return error_result(Sgp4Error::SemiLatusRectum);
    const double one_ecose = 1.0 - ecose;
    const double rl = am * one_ecose;
    const double a_rl = 1.0 / one_ecose;  // am / rl
    const double inv_rl = a_rl * inv_am;
    const double rdotl = sqrt_am * esine * inv_rl;
    const double rvdotl = std::sqrt(pl) * inv_rl;
    const double betal = std::sqrt(1.0 - el2);
    temp = esine / (1.0 + betal);
    const double sinu = a_rl * (ke.s - aynl - axnl * temp);
    const double cosu = a_rl * (ke.c - axnl + aynl * temp);
    const double sin2u = (cosu + cosu) * sinu;
    const double cos2u = 1.0 - 2.0 * sinu * sinu;
    temp = 1.0 / pl;
    const double temp1 = 0.5 * kJ2 * temp;
    const double temp2 = temp1 * temp;

    // --- short-period periodics
    const double mrt = rl * (1.0 - 1.5 * temp2 * betal * con41) + 0.5 * temp1 * x1mth2 * cos2u;
    const double dsu = -0.25 * temp2 * x7thm1 * sin2u;
    const double dnode = 1.5 * temp2 * ip.c * sin2u;
    const double dinc = 1.5 * temp2 * ip.c * ip.s * cos2u;
    const double nm_xke = nm * kInvXke;
    const double mvt = rdotl - nm_xke * temp1 * x1mth2 * sin2u;
    const double rvdot = rvdotl + nm_xke * temp1 * (x1mth2 * cos2u + 1.5 * con41);
    if (mrt < 1.0) return error_result(Sgp4Error::Decayed);

    // Argument of latitude: (sinu, cosu) is its direction (a unit vector for
    // any E, not only the root: the position on the ellipse at eccentric
    // longitude E lies at distance rl), dsu the periodic.
    SinCos su;
    if (small_angle(dsu)) {
        su = rotate(SinCos{sinu, cosu}, small_sincos(dsu));
    } else {
        su = sincos_of(std::atan2(sinu, cosu) + dsu);
    }
    const SinCos nd = sincos_near(node_sc, dnode, nodep + dnode);
    const SinCos in = sincos_near(ip, dinc, xincp + dinc);

    // --- orientation vectors
    const double xmx = -nd.s * in.c;
    const double xmy = nd.c * in.c;
    const double ux = xmx * su.s + nd.c * su.c;
    const double uy = xmy * su.s + nd.s * su.c;
    const double uz = in.s * su.s;
    const double vx = xmx * su.c - nd.c * su.s;
    const double vy = xmy * su.c - nd.s * su.s;
    const double vz = in.s * su.c;

    const double rk = mrt * kEarthRadius;
    const Vec3 position{rk * ux, rk * uy, rk * uz};
    const Vec3 velocity{(mvt * ux + rvdot * vx) * kVkmPerSec, (mvt * uy + rvdot * vy) * kVkmPerSec,
                        (mvt * uz + rvdot * vz) * kVkmPerSec};
    if (!std::isfinite(((position.x + position.y) + (position.z + velocity.x)) + (velocity.y + velocity.z)))
        return error_result(Sgp4Error::NumericRange);
    // Built in the caller's result (every return above is a fresh value too).
    return Sgp4Result{Sgp4Error::None, position, velocity, mean};
}

}  // namespace zorp
