// The inline sine, cosine, arc tangent and reduction by 2pi beside the
// library's, over wide ranges of arguments: each within the error its
// header states.
#include "core/pi.h"
#include "core/fast_trig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>

namespace zorp {
namespace {


// Log-uniform magnitudes from 10^lo to 10^hi, either sign.
double draw(std::mt19937_64& rng, double lo, double hi) {
    std::uniform_real_distribution<double> exponent(lo, hi), sign(-1.0, 1.0);
    return std::copysign(std::pow(10.0, exponent(rng)), sign(rng));
}

TEST(FastTrig, SinCosWithinTwoUnitsOfTheLibrary) {
    // The library's are within half a unit of the true values, the inline
    // ones within 2e-16 (absolute).
    struct Range {
        double lo, hi;  // log10 of the magnitude
    } ranges[] = {{-20, -8}, {-8, -0.1}, {-0.1, 0.7}, {0.7, 3}, {3, 5.99}};
    std::mt19937_64 rng(7);
    for (const Range& r : ranges) {
        double worst = 0;
        for (int i = 0; i < 200000; ++i) {
            const double x = draw(rng, r.lo, r.hi);
            double s, c;
            fast_sin_cos(x, s, c);
            worst = std::max({worst, std::fabs(s - std::sin(x)), std::fabs(c - std::cos(x))});
        }
        EXPECT_LE(worst, 2.5e-16) << "|x| from 1e" << r.lo << " to 1e" << r.hi;
    }
    // At and beside the quarter turns, where the quadrant changes.
    for (int k = -400; k <= 400; ++k) {
        const double q = k * (pi / 2.0);
        for (double x : {q, std::nextafter(q, -1e9), std::nextafter(q, 1e9), q + 1e-9, q - 1e-9, q + pi / 4.0}) {
            double s, c;
            fast_sin_cos(x, s, c);
            EXPECT_NEAR(s, std::sin(x), 2.5e-16) << x;
            EXPECT_NEAR(c, std::cos(x), 2.5e-16) << x;
        }
    }
    // From 1e6 rad on, and for what is no number, the library's own.
    for (double x : {1.0e6, -1.0e6, 3.7e8, -2.2e15, 1.0e300}) {
        double s, c;
        fast_sin_cos(x, s, c);
        EXPECT_EQ(s, std::sin(x)) << x;
        EXPECT_EQ(c, std::cos(x)) << x;
    }
    double s, c;
    fast_sin_cos(std::numeric_limits<double>::infinity(), s, c);
    EXPECT_TRUE(std::isnan(s) && std::isnan(c));
    fast_sin_cos(std::numeric_limits<double>::quiet_NaN(), s, c);
    EXPECT_TRUE(std::isnan(s) && std::isnan(c));
}

TEST(FastTrig, Fmod2PiIsTheLibrarysExactly) {
    std::mt19937_64 rng(11);
    for (int i = 0; i < 400000; ++i) {
        const double x = draw(rng, -3, 9);
        const double want = std::fmod(x, two_pi);
        EXPECT_EQ(fmod_2pi(x), want) << std::hexfloat << x;
    }
    // Next to whole turns, where the quotient's multiply may land on either
    // side of the whole number.
    for (double k : {1.0, 2.0, 3.0, 17.0, 1000.0, 65535.0, 1.0e6, 3.3e7, 6.3e7}) {
        const double turn = k * two_pi;
        double x = turn;
        for (int j = 0; j < 8; ++j) x = std::nextafter(x, 0.0);
        for (int j = 0; j < 16; ++j, x = std::nextafter(x, 1e300)) {
            EXPECT_EQ(fmod_2pi(x), std::fmod(x, two_pi)) << std::hexfloat << x;
            EXPECT_EQ(fmod_2pi(-x), std::fmod(-x, two_pi)) << std::hexfloat << -x;
        }
    }
    EXPECT_EQ(fmod_2pi(0.0), 0.0);
    EXPECT_EQ(fmod_2pi(two_pi), 0.0);
    EXPECT_TRUE(std::isnan(fmod_2pi(std::numeric_limits<double>::infinity())));
}

TEST(FastTrig, Atan2WithinTheStatedError) {
    // Points of every octant, from 1e-150 to 1e150 on either axis.
    std::mt19937_64 rng(5);
    double worst = 0;
    for (int i = 0; i < 1000000; ++i) {
        const double x = draw(rng, -150, 150), y = draw(rng, -150, 150);
        worst = std::max(worst, std::fabs(fast_atan2(y, x) - std::atan2(y, x)));
    }
    EXPECT_LE(worst, 7e-16);
    // Near the axes, the diagonals and the pi/8 lines where the folding
    // changes, for angles up to a few degrees away.
    worst = 0;
    for (int k = 0; k < 16; ++k) {
        for (int j = -2000; j <= 2000; ++j) {
            const double a = k * (pi / 8.0) + j * 2e-5;
            for (double scale : {1e-3, 1.0, 4.2e4}) {
                const double x = scale * std::cos(a), y = scale * std::sin(a);
                worst = std::max(worst, std::fabs(fast_atan2(y, x) - std::atan2(y, x)));
            }
        }
    }
    EXPECT_LE(worst, 7e-16);
    // The axes and the origin.
    struct Case {
        double y, x, angle;
    } cases[] = {
        {0.0, 1.0, 0.0},        {1.0, 0.0, pi / 2},   {0.0, -1.0, pi},    {-1.0, 0.0, -pi / 2},
        {-0.0, -1.0, pi},      {1.0, 1.0, pi / 4},   {-1.0, -1.0, -3 * pi / 4},
        {0.0, 0.0, 0.0},        {-0.0, -0.0, 0.0},     {1e-300, 0.0, pi / 2},
    };
    for (const Case& c : cases) EXPECT_NEAR(fast_atan2(c.y, c.x), c.angle, 5e-16) << c.y << " " << c.x;
}

}  // namespace
}  // namespace zorp
