// The SGP4/SDP4 orbit model of the NORAD element sets, as "Revisiting
// Spacetrack Report No. 3" (Vallado, Crawford, Hujsak, Kelso, AIAA 2006-6753)
// describes it: WGS-72 constants, the near-earth model (SGP4) for periods
// below 225 minutes and the deep-space model (SDP4: lunar-solar terms, the
// 12 h and 24 h geopotential resonances) above, positions and velocities in
// TEME (true equator, mean equinox of the epoch).
//
// A model is built once from an element set, in the report's stages: the
// initialisation (its initl and sgp4init) gives the near-earth terms; for a
// deep-space orbit dscom gives the lunar and the solar terms and dsinit the
// secular rates and the resonance terms. A propagation runs the report's
// sgp4 routine: secular gravity and drag, dspace (lunar-solar secular rates,
// the resonance integration), dpper (the lunar-solar long-period
// periodics), the long-period periodics, Kepler's equation and the
// short-period periodics. docs/numerics.md describes the arithmetic.
//
// propagate() is const and a result depends on the time alone, whatever was
// asked before: the resonance integration is always the same sequence of
// 720-minute steps from the epoch. Its states are kept, at every step near
// the epoch (made at construction) and at every eighth step beyond (made the
// first time a time needs them and shared by the model's copies), so an
// evaluation takes at most seven steps however far from the epoch it lies.
// One model may be used from several threads at once.
#pragma once
#include <cmath>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

#include "core/elements.h"
#include "core/fast_trig.h"
#include "core/time.h"
#include "core/vec3.h"

namespace zorp {
// (core/fast_trig.h: the namespace of the libm build)
ZORP_TRIG_NAMESPACE_BEGIN

// Why a propagation gave no state. The numbers are those of the standard
// verification output; 5 (sub-orbital epoch elements) is no longer produced.
enum class Sgp4Error : int {
    None = 0,
    MeanEccentricity = 1,       // mean eccentricity out of range (or elements unusable)
    MeanMotion = 2,             // mean motion went to zero or below
    PerturbedEccentricity = 3,  // eccentricity with the lunar-solar periodics out of 0..1
    SemiLatusRectum = 4,        // semi-latus rectum below zero
    Decayed = 6,                // the orbit is below the Earth's surface
    NumericRange = 7,           // the time lies so far off that the numbers overflow
};

// A short text for a user: "decayed", "bad elements (eccentricity out of range)", ...
const char* sgp4_error_text(Sgp4Error e);

// The singly averaged mean elements at the time of a propagation.
struct Sgp4Mean {
    double mean_anomaly = 0, arg_perigee = 0, raan = 0, inclination = 0;  // rad, angles 0..2pi
    double eccentricity = 0;
    double semi_major_axis_km = 0;
    double mean_motion_rad_min = 0;
};

struct Sgp4Result {
    Sgp4Error error = Sgp4Error::None;
    Vec3 position_km;    // TEME; zero when error is not None
    Vec3 velocity_km_s;  // TEME; zero when error is not None
    Sgp4Mean mean;       // meaningful when error is None
};

class Sgp4Model {
public:
    // 'a': the operation of the Air Force Space Command code (its sidereal time
    // of 1970 days and its Lyddane quadrant choice); 'i': the improved
    // operation (IAU-82 sidereal time), which is what the normal use wants.
    enum class OpsMode : char { Afspc = 'a', Improved = 'i' };

    // The near-earth terms: the mean elements of the epoch and everything the
    // initialisation works out from them for the secular gravity and drag and
    // the periodics of the epoch inclination (earth radii, minutes, radians).
    // A plain record: a batch propagator may copy it as it is.
    struct NearEarthTerms {
        // Mean elements of the epoch (rad, rad/min; the mean motion "un-Kozai'd").
        double ecco = 0, inclo = 0, nodeo = 0, argpo = 0, mo = 0, no = 0, bstar = 0;
        double sin_inclo = 0, cos_inclo = 0;
        double a_no = 0;  // (xke / no)^(2/3), earth radii
        // Secular rates of gravity; the drag terms.
        double mdot = 0, argpdot = 0, nodedot = 0, nodecf = 0;
        double cc1 = 0, bstar_cc4 = 0, bstar_cc5 = 0, t2cof = 0;
        double omgcof = 0, xmcof = 0, eta = 0, delmo = 0, sinmao = 0;
        double d2 = 0, d3 = 0, d4 = 0, t3cof = 0, t4cof = 0, t5cof = 0;
        // Long- and short-period terms of the epoch inclination.
        double aycof = 0, xlcof = 0, con41 = 0, x1mth2 = 0, x7thm1 = 0;
        // Perigee below 220 km (and every deep-space set): the terms of
        // omgcof to t5cof are left out.
        bool simple_drag = false;
    };

    // The terms of one perturbing body, the Sun or the Moon (dscom): its
    // mean motion, eccentricity and mean anomaly at the epoch, and the
    // coefficients of its long-period periodics in the eccentricity (e), the
    // inclination (i), the mean longitude (l), the argument of perigee (gh)
    // and the node (h).
    struct LunarSolarTerms {
        double n = 0, e = 0;  // rad/min; the body's orbit
        double zmo = 0;       // rad
        double e2 = 0, e3 = 0, i2 = 0, i3 = 0, l2 = 0, l3 = 0, l4 = 0;
        double gh2 = 0, gh3 = 0, gh4 = 0, h2 = 0, h3 = 0;
    };

    // The geopotential resonance terms (dsinit): the half-day orbits' ten
    // coefficients d2201 .. d5433, the synchronous orbits' three del1 .. del3,
    // and the resonance longitude at the epoch and its rate.
    struct ResonanceTerms {
        int irez = 0;  // 0 none, 1 synchronous (24 h), 2 half-day (12 h)
        double xfact = 0, xlamo = 0;
        double del1 = 0, del2 = 0, del3 = 0;
        double d2201 = 0, d2211 = 0, d3210 = 0, d3222 = 0, d4410 = 0, d4422 = 0, d5220 = 0, d5232 = 0,
               d5421 = 0, d5433 = 0;
    };

    // Everything the deep-space model adds: the Sun's and the Moon's terms
    // (one record used twice), the secular rates they give (dsinit) and the
    // resonance.
    struct DeepSpaceTerms {
        LunarSolarTerms sun, moon;
        double dedt = 0, didt = 0, dmdt = 0, dnodt = 0, domdt = 0;  // per minute
        ResonanceTerms resonance;
    };

    // The model of an element set.
    //
    // Given: the element set in the units of the NORAD formats (degrees,
    // revolutions per day, bstar in 1/earth radii, the epoch as a UTC year
    // and day of year); mean_motion_dot and _ddot are not used by the model.
    // The operation mode.
    // Returned: the model, with init_error() telling bad elements or a bad
    // state at the epoch. WGS-72 constants, as the elements were fitted with.
    // Notes: everything that depends on the elements alone is worked out
    // here; a resonant deep-space set also integrates 32 days forward and
    // 8 back at once (80 steps).
    // References: Vallado et al. 2006, AIAA 2006-6753, appendix B (initl,
    // sgp4init, dscom, dsinit).
    explicit Sgp4Model(const ElementSet& e, OpsMode mode = OpsMode::Improved);

    // The error found at construction: bad elements, or the error of the state
    // at the epoch (as the model's initialisation has always reported it).
    // When not None, propagate() returns that error at every time.
    Sgp4Error init_error() const { return init_error_; }
    // Period of 225 minutes or more: the deep-space model runs.
    bool deep_space() const { return deep_space_; }
    OpsMode ops_mode() const { return mode_; }
    const NearEarthTerms& near_earth_terms() const { return near_; }
    const DeepSpaceTerms& deep_space_terms() const { return deep_; }

    // The state `tsince_minutes` after the epoch (negative: before it).
    //
    // Given: minutes from the epoch (UTC), |t| <= 1e8.
    // Returned: position (km) and velocity (km/s) in TEME, the mean elements
    // at that time, or the error (zero vectors then).
    // Notes: the verification cases agree with the report's reference output
    // within 2e-7 km; the model itself is good to about 1 km at the epoch,
    // growing by 1 to 3 km a day.
    // References: Vallado et al. 2006, AIAA 2006-6753, sections III-V and
    // appendix B; Hoots and Roehrich 1980, Spacetrack Report No. 3.
    Sgp4Result propagate(double tsince_minutes) const;

    // The epoch as a UTC Julian date (whole part ending in .5, fraction of day).
    JulianDate epoch_julian() const { return epoch_jd_; }
    // Minutes from the epoch to a moment (both UTC), from the whole
    // microseconds: exact to the rounding of the result.
    double minutes_since_epoch(UtcTime t) const {
        return double(micros_of(t) - epoch_year_start_us_) * (1.0 / 60e6) - epoch_minutes_;
    }

private:
    // The batch propagation (sgp4_batch.cpp) reads the near-earth terms in one place.
    friend struct Sgp4LaneLoader;

    struct Integrator {
        double xli = 0, xni = 0;  // resonance mean longitude and mean motion at a step
    };
    struct Rates {
        double xndt = 0, xnddt = 0, xldot = 0;
    };
    struct Step {
        Integrator state;
        Rates rates;  // at that state
    };
    struct FarSteps;  // the kept states beyond the table
    Rates resonance_rates(double atime, const Integrator& s) const;
    Integrator resonance_step(const Integrator& s, const Rates& r, double delt) const;
    void make_resonance_table();
    // The integrator at step k (720 k minutes from the epoch, toward the
    // sign of delt) for a k beyond the table.
    Step resonance_far(long k, double delt) const;
    // dspace's resonance at t: the mean motion and the mean anomaly.
    void dspace_resonance(double t, double nodem, double argpm, double& nm, double& mm) const;
    Sgp4Result propagate_checked(double t) const;
    template <bool DeepSpace>
    Sgp4Result propagate_model(double t) const;

    OpsMode mode_;
    Sgp4Error init_error_ = Sgp4Error::None;
    bool deep_space_ = false;
    JulianDate epoch_jd_;
    int64_t epoch_year_start_us_ = 0;  // 0h UTC 1 January of the epoch year
    double epoch_minutes_ = 0;  // the epoch in minutes after the start of its year
    double gsto_ = 0;           // sidereal time at the epoch, rad

    NearEarthTerms near_;
    DeepSpaceTerms deep_;
    // The integrator state and its rates at the steps k * 720 minutes,
    // k = 0, 1, ... (forward) and k = 0, -1, ... (backward), for the first
    // steps of each direction; beyond them, every eighth step.
    std::vector<Step> steps_forward_, steps_backward_;
    std::shared_ptr<FarSteps> far_steps_;
};
static_assert(std::is_trivially_copyable_v<Sgp4Model::NearEarthTerms>);

// Greenwich mean sidereal time.
//
// Given: a UT1 Julian date as a whole part and a fraction (any split;
// JulianDate's keeps the most digits).
// Returned: the sidereal angle, rad 0..2pi.
// Notes: the IAU-82 expression, as the model's own sidereal time at the
// epoch uses it (and the rotation from TEME to the Earth-fixed frame wants
// it); UTC given for UT1 puts it off by up to 0.9 s of time (0.004
// degrees). The large numbers of the expression never form
// (docs/numerics.md: sidereal time).
// References: Aoki et al. 1982, Astron. Astrophys. 105, 359;
// Vallado et al. 2006, AIAA 2006-6753, gstime.
double gmst_iau82(double jd_whole, double jd_fraction);

// The seconds of the IAU-82 expression beyond its turn a day, `days` after
// J2000 (2000 January 1, 12h UT1): 67310.54841 s + 8640184.812866 s T
// + 0.093104 s T^2 - 6.2e-6 s T^3, T in Julian centuries. The sidereal time
// in turns is the fraction of the day from 0h UT1, plus one half (J2000 is
// noon), plus these seconds over 86400.
inline double gmst_iau82_seconds(double days) {
    const double t = days * (1.0 / 36525.0);
    return 67310.54841 + t * (8640184.812866 + t * (0.093104 - 6.2e-6 * t));
}

ZORP_TRIG_NAMESPACE_END
}  // namespace zorp
