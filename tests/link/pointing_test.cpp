#include "link/pointing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "pass_fixture.h"

namespace zorp::link {
namespace {

using test::SyntheticPass;

using test::az_apart;
using test::norm360;

struct PlanCase {
    const char* name;
    SyntheticPass pass;
    RotatorLimits limits;
    double near_az;  // NaN: no preference
    PassMode mode;
    double rise_az;  // where the rotator waits for the rise
    int swings;      // steps of more than 90 degrees between readings a second apart
    double swing_from = std::numeric_limits<double>::quiet_NaN();  // the azimuth it swings away from
};

void PrintTo(const PlanCase& c, std::ostream* os) {
    *os << c.name;
}

constexpr double kNone = std::numeric_limits<double>::quiet_NaN();

class RotatorPointing : public ::testing::TestWithParam<PlanCase> {};

// Follows the pass second by second (between the track's 10 s samples) and
// checks what any rotator would need: inside its limits, pointing where the
// satellite is (flipped: the same direction through the zenith), and no
// unwinding except the swings the case expects.
TEST_P(RotatorPointing, FollowsTheWholePass) {
    const PlanCase& c = GetParam();
    const std::vector<PassSample> track = c.pass.track(10);
    const PassPlan plan = plan_pass(track, c.limits, c.near_az);
    EXPECT_EQ(plan.mode, c.mode);

    const AzEl rise = point_at_rise(plan, c.pass.az(0), c.limits, c.near_az);
    EXPECT_NEAR(rise.az, c.rise_az, 1e-9);
    EXPECT_EQ(rise.el, c.mode == PassMode::kFlipped ? 180 : 0);

    int swings = 0;
    AzEl prev = rise;
    for (double t = 0; t <= c.pass.duration; t += 1) {
        const double az = c.pass.az(t), el = c.pass.el(t);
        const AzEl p = point_in_pass(plan, t, az, el, c.limits, prev.az);
        ASSERT_GE(p.az, c.limits.az_min) << "t=" << t;
        ASSERT_LE(p.az, c.limits.az_max) << "t=" << t;
        ASSERT_GE(p.el, 0) << "t=" << t;
        ASSERT_LE(p.el, c.limits.el_max) << "t=" << t;
        if (c.mode == PassMode::kFlipped) {
            EXPECT_NEAR(az_apart(p.az, az + 180), 0, 1e-6) << "t=" << t;
            EXPECT_NEAR(p.el, 180 - el, 1e-9) << "t=" << t;
        } else {
            EXPECT_NEAR(p.el, std::min(el, c.limits.el_max), 1e-9) << "t=" << t;
            const bool reachable = norm360(az - c.limits.az_min) <= c.limits.az_max - c.limits.az_min;
            if (reachable) {
                EXPECT_NEAR(az_apart(p.az, az), 0, 1e-6) << "t=" << t;
            } else {
                EXPECT_TRUE(p.az == c.limits.az_min || p.az == c.limits.az_max) << "t=" << t << " az=" << p.az;
            }
        }
        if (std::fabs(p.az - prev.az) > 90) {
            ++swings;
            if (!std::isnan(c.swing_from)) {
                EXPECT_NEAR(prev.az, c.swing_from, 1.0) << "t=" << t;
            }
        }
        prev = p;
    }
    EXPECT_EQ(swings, c.swings);
}

const PlanCase kPlanCases[] = {
    // Eastward over north, 300 -> 60.
    {"OverNorthMinus180to540", {300, 120, 50, 600}, {-180, 540, 90}, kNone, PassMode::kNormal, 300, 0},
    {"OverNorth0to450", {300, 120, 50, 600}, {0, 450, 90}, kNone, PassMode::kNormal, 300, 0},
    {"OverNorthFlip", {300, 120, 50, 600}, {0, 360, 180}, kNone, PassMode::kFlipped, 120, 0},
    // Elevation beyond 90 but short of 180: the low parts of the pass cannot
    // be followed flipped, so it is followed unflipped and swings at north,
    // even when its culmination would be reachable flipped.
    {"OverNorthElevation100", {300, 120, 50, 600}, {0, 360, 100}, kNone, PassMode::kSwing, 300, 1, 360},
    {"OverNorthHighElevation100", {300, 120, 85, 600}, {0, 360, 100}, kNone, PassMode::kSwing, 300, 1, 360},
    {"OverNorthElevation170", {300, 120, 50, 600}, {0, 360, 170}, kNone, PassMode::kSwing, 300, 1, 360},
    // Westward over north, 60 -> 300: on 0:450 only the turn above 360 fits.
    {"WestOverNorth0to450", {60, -120, 40, 600}, {0, 450, 90}, kNone, PassMode::kNormal, 420, 0},
    {"WestOverNorthMinus180to540", {60, -120, 40, 600}, {-180, 540, 90}, kNone, PassMode::kNormal, 60, 0},
    // A southern pass needs nothing special, even on a flip rotator.
    {"South0to360", {120, 120, 30, 600}, {0, 360, 90}, kNone, PassMode::kNormal, 120, 0},
    {"SouthFlipRotatorStaysNormal", {120, 120, 80, 600}, {0, 360, 180}, kNone, PassMode::kNormal, 120, 0},
    // A rotator with its stop in the south: a southern pass crosses it.
    {"SouthStopFlip", {150, 60, 60, 600}, {-180, 180, 180}, kNone, PassMode::kFlipped, -30, 0},
    {"SouthStopSwing", {150, 60, 60, 600}, {-180, 180, 90}, kNone, PassMode::kSwing, 150, 1},
    // More than one turn of range: start on the turn nearest the rotator.
    {"NearestTurnAbove", {10, 90, 45, 600}, {-180, 540, 90}, 350, PassMode::kNormal, 370, 0},
    {"NearestTurnBelow", {10, 90, 45, 600}, {-180, 540, 90}, 20, PassMode::kNormal, 10, 0},
    // More than a turn but not enough: the turn that holds the longer part
    // of the pass is followed, and the swing comes where that part ends.
    {"SwingAtTheFarStop", {300, 120, 50, 600}, {0, 400, 90}, kNone, PassMode::kSwing, 300, 1, 400},
    {"SwingAtNorth", {330, 120, 50, 600}, {0, 400, 90}, kNone, PassMode::kSwing, 330, 1, 360},
    {"SwingAtNorthOn0to360", {300, 120, 50, 600}, {0, 360, 90}, kNone, PassMode::kSwing, 300, 1, 360},
    // A range narrower than a turn: where it cannot reach, it waits at the nearer stop.
    {"NarrowRangeWaitsAtStop", {240, 60, 40, 600}, {0, 270, 90}, kNone, PassMode::kSwing, 240, 0},
    // An azimuth-only rotator (ELMAX 0) keeps elevation 0.
    {"AzimuthOnly", {200, 60, 40, 600}, {0, 360, 0}, kNone, PassMode::kNormal, 200, 0},
};

INSTANTIATE_TEST_SUITE_P(RotatorPasses, RotatorPointing, ::testing::ValuesIn(kPlanCases),
                         [](const ::testing::TestParamInfo<PlanCase>& i) { return std::string(i.param.name); });

TEST(RotatorPointing, NarrowRangeHoldsTheNearerStop) {
    const RotatorLimits l{0, 270, 90};
    EXPECT_EQ(azimuth_in_limits(280, l, 0), 270);
    EXPECT_EQ(azimuth_in_limits(350, l, 270), 0);
    EXPECT_EQ(azimuth_in_limits(-10, l, 270), 0);
    EXPECT_EQ(azimuth_in_limits(100, l, 270), 100);
    EXPECT_EQ(azimuth_in_limits(460, l, 0), 100);
}

TEST(RotatorPointing, CommandsCarryTwoDecimalsInsideTheLimits) {
    const RotatorLimits l{-180, 540, 90};
    EXPECT_EQ(round_to_command({123.456, 10.254}, l), (AzEl{123.46, 10.25}));
    EXPECT_EQ(round_to_command({539.999, 89.999}, l), (AzEl{540, 90}));
    EXPECT_EQ(round_to_command({-180.004, -0.004}, l), (AzEl{-180, 0}));
    const AzEl z = round_to_command({-0.001, -0.001}, l);
    EXPECT_FALSE(std::signbit(z.az));
    EXPECT_FALSE(std::signbit(z.el));
    EXPECT_EQ(round_to_command({10, 95}, l).el, 90);
}

TEST(RadioDoppler, WholeHzBothWays) {
    struct Case {
        int64_t base;
        double rr;
        int64_t down, up;
    } cases[] = {
        {145'800'000, 7.0, 145'796'596, 145'803'404},      // receding: hear lower, send higher
        {145'800'000, -7.0, 145'803'404, 145'796'596},     // approaching
        {435'300'000, 5.5, 435'292'014, 435'307'986},
        {10'368'125'000, -3.25, 10'368'237'399, 10'368'012'601},
        {145'800'000, 0, 145'800'000, 145'800'000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(doppler_downlink_hz(c.base, c.rr), c.down) << c.base << " " << c.rr;
        EXPECT_EQ(doppler_uplink_hz(c.base, c.rr), c.up) << c.base << " " << c.rr;
    }
}

}  // namespace
}  // namespace zorp::link
