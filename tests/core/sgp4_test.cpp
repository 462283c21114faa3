// The model's own contract: errors are results, the two operation modes, the
// mean elements, the epoch and the time limits.
#include "core/sgp4.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>

#include "formats/tle.h"

namespace zorp {
namespace {

// Tests the model on its own, from parsed two-line sets through construction to results at minutes
// from the epoch. Sets that cannot be used must fail at construction and keep failing the same
// way, while decay and times out of range must appear as error codes in the result. Positions and
// mean elements are then compared with stored reference numbers, and the epoch is checked as a
// Julian day and as a UTC time. No state passes between tests; each one parses its own sets and
// builds its own models.
constexpr double kTwoPi = 6.283185307179586;

// A set that does not parse is recorded as a failure, but the test goes on with whatever e holds.
// ASSERT_TRUE cannot be used here, since it needs a function returning void.
ElementSet read_set(const char* l1, const char* l2) {
    ElementSet e;
    EXPECT_TRUE(parse_tle_lines(l1, l2, e).ok);
    return e;
}

const char* const kIss1 = "1 25544U 98067A   18020.89808844  .00002078  00000-0  38550-4 0  9992";
const char* const kIss2 = "2 25544  51.6424  32.9776 0003646  28.7227  39.5332 15.54190080 95614";
// About two revolutions a day at eccentricity 0.75062 (the decimal point is implied in the line),
// so this set takes the deep-space path while the ISS set takes the near-Earth one.
const char* const kMolniya1 = "1 08195U 75081A   18020.11717079  .00000613  00000-0  48520-3 0  9990";
const char* const kMolniya2 = "2 08195  61.8340  64.8958 7506200 280.7056  10.1985  2.00802691310416";

bool finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

TEST(Sgp4Model, BadElementsAreRefusedAtEveryTime) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        // A plain function pointer takes only lambdas without captures, so the NaN is handed in as
        // the second argument.
        void (*change)(ElementSet&, double);
        Sgp4Error error;
    } cases[] = {
        {"eccentricity 1", [](ElementSet& e, double) { e.eccentricity = 1.0; }, Sgp4Error::MeanEccentricity},
        {"eccentricity -0.1", [](ElementSet& e, double) { e.eccentricity = -0.1; }, Sgp4Error::MeanEccentricity},
        {"eccentricity NaN", [](ElementSet& e, double n) { e.eccentricity = n; }, Sgp4Error::MeanEccentricity},
        {"inclination NaN", [](ElementSet& e, double n) { e.inclination = n; }, Sgp4Error::MeanEccentricity},
        {"mean motion 0", [](ElementSet& e, double) { e.mean_motion = 0.0; }, Sgp4Error::MeanMotion},
        {"mean motion -1", [](ElementSet& e, double) { e.mean_motion = -1.0; }, Sgp4Error::MeanMotion},
        // Perigee 400 km below the surface: inside the Earth at the epoch.
        {"perigee below ground", [](ElementSet& e, double) { e.eccentricity = 0.5; e.mean_anomaly = 0; },
         Sgp4Error::Decayed},
    };
    for (const Case& c : cases) {
        ElementSet e = read_set(kIss1, kIss2);
        // The change is made after parsing, so the model itself has to refuse the value. Each case
        // starts from a newly read set, so changes do not add up.
        c.change(e, nan);
        const Sgp4Model m(e);
        EXPECT_EQ(m.init_error(), c.error) << c.what;
        // At the epoch, after it and before it: the error found at construction must come back
        // each time, with zeros in place of a state.
        for (double t : {0.0, 100.0, -5000.0}) {
            const Sgp4Result r = m.propagate(t);
            EXPECT_EQ(r.error, c.error) << c.what;
            EXPECT_EQ(r.position_km.x, 0.0);
            EXPECT_EQ(r.velocity_km_s.z, 0.0);
        }
    }
}

TEST(Sgp4Model, DecayWithTimeAndTimesOutOfRange) {
    // Heavy drag: fine at the epoch, decayed within days, and never a NaN.
    ElementSet e = read_set(kIss1, kIss2);
    // The set's own drag term, 38550-4, reads as 0.3855e-4, so this is about 1300 times as much.
    e.bstar = 0.05;
    const Sgp4Model m(e);
    ASSERT_EQ(m.init_error(), Sgp4Error::None);
    Sgp4Error last = Sgp4Error::None;
    // Stops at the first error, or after nearly 14 days. The result that carries the error is also
    // checked for finite numbers.
    for (double t = 0; t < 20000.0 && last == Sgp4Error::None; t += 10.0) {
        const Sgp4Result r = m.propagate(t);
        last = r.error;
        EXPECT_TRUE(finite(r.position_km) && finite(r.velocity_km_s));
    }
    // Either check may be the first to trip as the orbit shrinks. If nothing failed, last is still
    // None and this line reports it.
    EXPECT_TRUE(last == Sgp4Error::Decayed || last == Sgp4Error::MeanEccentricity) << int(last);

    // 1.5e8 minutes is about 285 years. NaN needs its own case because it compares false with any
    // limit. The 2.0e6 minutes asked of the deep-space set below, about 3.8 years, must still
    // work.
    const Sgp4Model iss(read_set(kIss1, kIss2));
    for (double t : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 1.5e8, -1.5e8})
        EXPECT_EQ(iss.propagate(t).error, Sgp4Error::NumericRange) << t;
    EXPECT_EQ(Sgp4Model(read_set(kMolniya1, kMolniya2)).propagate(2.0e6).error, Sgp4Error::None);
}

TEST(Sgp4Model, ErrorTexts) {
    // The set drops duplicates, so seven entries mean that no two errors share a text. A new error
    // code has to go into both the list and the count.
    std::set<std::string> texts;
    for (Sgp4Error e : {Sgp4Error::None, Sgp4Error::MeanEccentricity, Sgp4Error::MeanMotion,
                        Sgp4Error::PerturbedEccentricity, Sgp4Error::SemiLatusRectum, Sgp4Error::Decayed,
                        Sgp4Error::NumericRange})
        texts.insert(sgp4_error_text(e));
    EXPECT_EQ(texts.size(), 7u);
    EXPECT_STREQ(sgp4_error_text(Sgp4Error::Decayed), "decayed");
    EXPECT_STREQ(sgp4_error_text(Sgp4Error::MeanEccentricity), "bad elements (eccentricity out of range)");
}

// Mode 'a' beside python3-sgp4's sgp4init(WGS72, 'a', ...) on case 23599 of
// the verification file (sgp4_reference_values.py, python3-sgp4 2.15-0.1):
// past 280 minutes the modes choose the node's quadrant differently.
TEST(Sgp4Model, AfspcModeAgreesWithPythonSgp4) {
    const ElementSet e = read_set("1 23599U 95029B   06171.76535463  .00085586  12891-6  12956-2 0  2905",
                                  "2 23599   6.9327   0.2849 5782022 274.4436  25.2425  4.47796565123555");
    const Sgp4Model a(e, Sgp4Model::OpsMode::Afspc);
    const Sgp4Model i(e, Sgp4Model::OpsMode::Improved);
    EXPECT_EQ(a.ops_mode(), Sgp4Model::OpsMode::Afspc);
    struct Ref {
        double t;
        Vec3 r;
    } refs[] = {
        {0.0, {9892.637943407, 35.761449691, -1.082288376}},
        {300.0, {1153.314980597, -6411.986920596, -779.872889412}},
        {700.0, {9652.789200841, 17153.464704279, 2090.434136810}},
        {1440.0, {-4850.703027344, 23699.330188065, 2874.433157314}},
    };
    // The tolerance of 1e-6 km is one millimetre.
    for (const Ref& ref : refs) {
        const Sgp4Result r = a.propagate(ref.t);
        ASSERT_EQ(r.error, Sgp4Error::None);
        EXPECT_NEAR(r.position_km.x, ref.r.x, 1e-6) << ref.t;
        EXPECT_NEAR(r.position_km.y, ref.r.y, 1e-6) << ref.t;
        EXPECT_NEAR(r.position_km.z, ref.r.z, 1e-6) << ref.t;
    }
    // Shows that the mode matters: if Improved were computed as Afspc, the comparisons above would
    // still pass and only this one would fail.
    const Vec3 pa = a.propagate(700.0).position_km, pi = i.propagate(700.0).position_km;
    EXPECT_GT(std::hypot(pa.x - pi.x, pa.y - pi.y, pa.z - pi.z), 0.1);
}

// The singly averaged elements beside python3-sgp4's satrec.am, em, im, Om,
// om, mm, nm after sgp4_tsince (sgp4_reference_values.py).
TEST(Sgp4Model, MeanElementsAgreeWithPythonSgp4) {
    struct Ref {
        // Only a tag: 0 picks the ISS set, any other value the Molniya set.
        int set;
        // Minutes, then the semi-major axis in Earth radii, angles in radians and mean motion in
        // radians per minute.
        double t, am, em, im, Om, om, mm, nm;
    } refs[] = {
        {0, 0.0, 1.06350073991083, 0.0003646, 0.90132991363192, 0.575567699405682, 0.501305685062575, 0.689984503849422, 0.0678067732383622},
        {0, 4321.7, 1.06349371850288, 0.000364475916524875, 0.90132991363192, 0.314324475196489, 0.695069110724448, 4.73873145389208, 0.0678074447512176},
        {2, 0.0, 4.16082679652345, 0.75062, 1.07920688967817, 1.13264538071574, 4.89923694878619, 0.177997403764641, 0.00876214257980816},
        {2, 4321.7, 4.16076857889304, 0.750661569264034, 1.07928870113452, 1.12342658552433, 4.90034274255349, 0.344943833899272, 0.00876232648079412},
    };
    // The remainder lies within half a turn of zero, so angles on either side of the wrap compare
    // as close: 6.283 and 0.001 differ by 6.282, which becomes about 0.0012.
    auto same_angle = [](double a, double b) { return std::fabs(std::remainder(a - b, kTwoPi)); };
    for (const Ref& ref : refs) {
        const Sgp4Model m(ref.set == 0 ? read_set(kIss1, kIss2) : read_set(kMolniya1, kMolniya2));
        const Sgp4Mean x = m.propagate(ref.t).mean;
        SCOPED_TRACE(std::to_string(ref.set) + " at " + std::to_string(ref.t));
        // 6378.135 km is the WGS72 Earth radius; the first row gives about 6783.15 km.
        EXPECT_NEAR(x.semi_major_axis_km, ref.am * 6378.135, 1e-8);
        EXPECT_NEAR(x.eccentricity, ref.em, 1e-13);
        EXPECT_NEAR(x.inclination, ref.im, 1e-13);
        EXPECT_LT(same_angle(x.raan, ref.Om), 1e-12);
        EXPECT_LT(same_angle(x.arg_perigee, ref.om), 1e-12);
        EXPECT_LT(same_angle(x.mean_anomaly, ref.mm), 1e-12);
        EXPECT_NEAR(x.mean_motion_rad_min, ref.nm, 1e-15);
        // same_angle ignores whole turns, so the range from 0 up to, but not including, a full
        // turn is checked separately.
        for (double angle : {x.raan, x.arg_perigee, x.mean_anomaly}) EXPECT_TRUE(angle >= 0 && angle < kTwoPi);
    }
}

TEST(Sgp4Model, EpochAndMinutesSinceEpoch) {
    const Sgp4Model m(read_set(kIss1, kIss2));  // epoch 2018 day 20.89808844
    // Deep space starts at a period of 225 minutes: the ISS takes about 93, the Molniya set at the
    // end about 717.
    EXPECT_FALSE(m.deep_space());
    // Julian days begin at noon, so midnight ends in .5, which a double holds exactly; hence the
    // exact comparison.
    EXPECT_EQ(m.epoch_julian().whole, 2458138.5);  // 2018-01-20 0h
    EXPECT_NEAR(m.epoch_julian().fraction, 0.89808844, 4e-15);  // the ulp of 20.898...
    UtcTime t;
    ASSERT_TRUE(parse_iso8601("2018-01-21T00:00:00Z", t));
    // 0.10191156 of a day is left until midnight, about 146.7526 minutes.
    EXPECT_NEAR(m.minutes_since_epoch(t), (1.0 - 0.89808844) * 1440.0, 1e-7);
    // 0.89808844 of a day is 77594.841216 seconds, which is 21:33:14.841216.
    ASSERT_TRUE(parse_iso8601("2018-01-20T21:33:14.841216Z", t));  // the epoch itself
    EXPECT_NEAR(m.minutes_since_epoch(t), 0.0, 1e-8);
    EXPECT_TRUE(Sgp4Model(read_set(kMolniya1, kMolniya2)).deep_space());
}

}  // namespace
}  // namespace zorp
