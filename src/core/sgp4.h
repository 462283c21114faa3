// The SGP4/SDP4 orbit model of the NORAD element sets, as "Revisiting
// Spacetrack Report No. 3" (Vallado, Crawford, Hujsak, Kelso, AIAA 2006-6753)
// describes it: WGS-72 constants, the near-earth model (SGP4) for periods
// below 225 minutes and the deep-space model (SDP4: lunar-solar terms, the
// 12 h and 24 h geopotential resonances) above, positions and velocities in
// TEME (true equator, mean equinox of the epoch).
//
// A model is built once from an element set; everything that depends only on
// the elements is worked out then. propagate() is const and keeps no state
// between calls: the resonance integration always runs from the epoch (from a
// table of its fixed 720-minute steps made at construction, which holds the
// very numbers the stepping would reach), so a result depends on the time
// alone, whatever was asked before, and one model may be used from several
// threads at once.
#pragma once
#include <cmath>
#include <vector>

#include "core/elements.h"
#include "core/fast_trig.h"
#include "core/time.h"
#include "core/vec3.h"

namespace zorp {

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

    // WGS-72 constants. The element set's units are those of the NORAD formats
    // (degrees, revolutions per day, bstar in 1/earth radii, epoch as full year
    // and day of year); ElementSet::mean_motion_dot/_ddot are not used by the model.
    explicit Sgp4Model(const ElementSet& e, OpsMode mode = OpsMode::Improved);

    // The error found at construction: bad elements, or the error of the state
    // at the epoch (as the model's initialisation has always reported it).
    // When not None, propagate() returns that error at every time.
    Sgp4Error init_error() const { return init_error_; }
    // Period of 225 minutes or more: the deep-space model runs.
    bool deep_space() const { return deep_space_; }
    OpsMode ops_mode() const { return mode_; }

    // The state `tsince_minutes` after the epoch (negative: before it).
    Sgp4Result propagate(double tsince_minutes) const;

    // The epoch as a UTC Julian date (whole part ending in .5, fraction of day).
    JulianDate epoch_julian() const { return epoch_jd_; }
    // Minutes from the epoch to a moment.
    double minutes_since_epoch(UtcTime t) const {
        return double(t.us - epoch_year_start_us_) * (1.0 / 60e6) - epoch_minutes_;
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
    Rates resonance_rates(double atime, const Integrator& s) const;
    Integrator resonance_step(const Integrator& s, const Rates& r, double delt) const;
    void make_resonance_table();
    Sgp4Result propagate_checked(double t) const;
    template <bool DeepSpace>
    Sgp4Result propagate_model(double t) const;

    OpsMode mode_;
    Sgp4Error init_error_ = Sgp4Error::None;
    bool deep_space_ = false;
    bool simple_drag_ = false;  // perigee below 220 km (and every deep-space set): fewer drag terms
    JulianDate epoch_jd_;
    int64_t epoch_year_start_us_ = 0;  // 0h UTC 1 January of the epoch year
    double epoch_minutes_ = 0;  // the epoch in minutes after the start of its year

    // Mean elements of the epoch (rad, rad/min; mean motion "un-Kozai'd").
    double ecco_ = 0, inclo_ = 0, nodeo_ = 0, argpo_ = 0, mo_ = 0, no_ = 0, bstar_ = 0;
    double sin_inclo_ = 0, cos_inclo_ = 0;
    double a_no_ = 0;  // (xke / no)^(2/3), earth radii

    // Near-earth secular and drag terms.
    double mdot_ = 0, argpdot_ = 0, nodedot_ = 0, nodecf_ = 0;
    double cc1_ = 0, bstar_cc4_ = 0, bstar_cc5_ = 0, t2cof_ = 0;
    double omgcof_ = 0, xmcof_ = 0, eta_ = 0, delmo_ = 0, sinmao_ = 0;
    double d2_ = 0, d3_ = 0, d4_ = 0, t3cof_ = 0, t4cof_ = 0, t5cof_ = 0;
    // Long- and short-period terms of the epoch inclination.
    double aycof_ = 0, xlcof_ = 0, con41_ = 0, x1mth2_ = 0, x7thm1_ = 0;

    // Deep space: lunar-solar periodic coefficients.
    double e3_ = 0, ee2_ = 0, se2_ = 0, se3_ = 0, sgh2_ = 0, sgh3_ = 0, sgh4_ = 0, sh2_ = 0,
           sh3_ = 0, si2_ = 0, si3_ = 0, sl2_ = 0, sl3_ = 0, sl4_ = 0, xgh2_ = 0, xgh3_ = 0,
           xgh4_ = 0, xh2_ = 0, xh3_ = 0, xi2_ = 0, xi3_ = 0, xl2_ = 0, xl3_ = 0, xl4_ = 0,
           zmol_ = 0, zmos_ = 0;
    // Deep space: secular rates and resonance.
    double dedt_ = 0, didt_ = 0, dmdt_ = 0, dnodt_ = 0, domdt_ = 0;
    double gsto_ = 0, xfact_ = 0, xlamo_ = 0;
    int irez_ = 0;  // 0 none, 1 synchronous (24 h), 2 half-day (12 h)
    double del1_ = 0, del2_ = 0, del3_ = 0;
    // 24 h: the three terms as rotations; 12 h: the ten coefficients.
    double d2201_ = 0, d2211_ = 0, d3210_ = 0, d3222_ = 0, d4410_ = 0, d4422_ = 0, d5220_ = 0,
           d5232_ = 0, d5421_ = 0, d5433_ = 0;
    // The integrator state and its rates at the steps k * 720 minutes,
    // k = 0, 1, ... (forward) and k = 0, -1, ... (backward), for the first
    // steps of each direction.
    std::vector<Step> steps_forward_, steps_backward_;
};

// Greenwich mean sidereal time (IAU-82 expression, as the model's own
// sidereal time uses it), radians 0..2pi, of a UT1 Julian date given as a
// whole part and a fraction (any split; JulianDate's keeps the most digits).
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

}  // namespace zorp
