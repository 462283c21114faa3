// The deep-space resonance far from the epoch: the states the model keeps
// beyond its table give the very numbers of the integration stepped from
// the epoch, in any order of asking and from several threads at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <atomic>
#include <random>
#include <thread>
#include <vector>

#include "core/sgp4.h"
#include "formats/tle.h"

namespace zorp {
namespace {

struct Set {
    const char* line1;
    const char* line2;
};
// Verification sets: two half-day (12 h) resonant, two synchronous (24 h).
const Set kMolniya8195 = {"1 08195U 75081A   06176.33215444  .00000099  00000-0  11873-3 0   813",
                          "2 08195  64.1586 279.0717 6877146 264.7651  20.2257  2.00491383225656"};
const Set kMolniya21897 = {"1 21897U 92011A   06176.02341244 -.00001273  00000-0 -13525-3 0  3044",
                           "2 21897  62.1749 198.0096 7421690 253.0462  20.1561  2.01269994104880"};
const Set kGeo24208 = {"1 24208U 96044A   06177.04061740 -.00000094  00000-0  10000-3 0  1600",
                       "2 24208   3.8536  80.0121 0026640 311.0977  48.3000  1.00778054 36119"};
const Set kGeo26900 = {"1 26900U 01039A   06106.74503247  .00000045  00000-0  10000-3 0  8290",
                       "2 26900   0.0164 266.5378 0003319  86.1794 182.2590  1.00273847 16981"};

// Positions (km, TEME) as the model gave them when every evaluation stepped
// the integrator from the table at the epoch up to its time (before it kept
// the states beyond the table), to the bit. The times: 35 days, 8, 2 and
// 57 years after, 14 days and 2 years before, 189 years after.
struct FarCase {
    const Set* set;
    double t;  // minutes
    double x, y, z;
};
const FarCase kFarCases[] = {
    {&kMolniya8195, 50400.0, 0x1.bf58c328e89ep+13, -0x1.2547dacb83236p+14, 0x1.944bad21ace7cp+14},
    {&kMolniya8195, 4.2e6, 0x1.ae5c882027259p+14, -0x1.b963bdecf8d07p+13, 0x1.123dbf18d15aap+14},
    {&kMolniya8195, 1.2e6, 0x1.1347c1f050d3ep+14, -0x1.26b268392d7bfp+12, 0x1.a3375077ac951p+13},
    {&kMolniya8195, -20000.0, 0x1.d70cd76846368p+13, -0x1.16ed40ccae28ep+14, 0x1.7500b977f8e14p+14},
    {&kMolniya8195, -1.0e6, -0x1.a81080e6ed981p+11, -0x1.625873d7e25fbp+11, -0x1.93f75d63891a8p+12},
    {&kMolniya21897, 4.2e6, -0x1.177352993d377p+14, -0x1.16456cdaa5da4p+14, 0x1.205571de6954fp+15},
    {&kMolniya21897, -3.0e5, 0x1.f3a9b17b42f5cp+13, -0x1.a2cb0d204dab9p+11, 0x1.aeae06c815667p+14},
    {&kGeo24208, 50400.0, -0x1.4813cac7eb683p+15, 0x1.4a7de170e5729p+10, 0x1.67810b14bd0eap+11},
    {&kGeo24208, 4.2e6, 0x1.9c65807bd8065p+14, -0x1.f0e7fea938795p+14, -0x1.fb129b0b88499p+12},
    {&kGeo24208, 3.0e7, -0x1.a02d836305528p+14, -0x1.4d74ef90ef19cp+14, 0x1.8548a0fb62e6p+14},
    {&kGeo24208, 9.9e7, 0x1.08ce07d752b1ap+15, 0x1.77841f1abfbabp+14, -0x1.53ce78628e6c5p+11},
    {&kGeo24208, -1.0e6, -0x1.ce26bbd2563b4p+13, 0x1.3349593df4b76p+15, 0x1.272213b54c92bp+9},
    {&kGeo26900, 1.2e6, 0x1.fcf07ae37ae94p+14, 0x1.a1adcd5c1c811p+14, 0x1.c8ce0ca6f3a0cp+9},
    {&kGeo26900, -20000.0, -0x1.331534b163006p+15, -0x1.dde9d4b35f149p+13, -0x1.26798be3cd3aap+5},
    {&kGeo26900, -3.0e5, -0x1.dbb0e483e4d83p+14, -0x1.c828b6575dadfp+14, -0x1.13b84e0320228p+8},
};

Sgp4Model model_of(const Set& s) {
    ElementSet e;
    EXPECT_TRUE(parse_tle_lines(s.line1, s.line2, e).ok);
    return Sgp4Model(e);
}

// The bits above are those of the inline trigonometry; a build with the
// library's (ZORP_LIBM_TRIG) has its own, and takes those of a fresh
// model, made straight up to the time, as the ones to agree with.
std::vector<FarCase> far_cases() {
    std::vector<FarCase> cases(std::begin(kFarCases), std::end(kFarCases));
    if constexpr (kLibmTrig) {
        for (FarCase& c : cases) {
            const Vec3 p = model_of(*c.set).propagate(c.t).position_km;
            c.x = p.x;
            c.y = p.y;
            c.z = p.z;
        }
    }
    return cases;
}

void expect_bits(const Sgp4Model& m, const FarCase& c) {
    const Sgp4Result r = m.propagate(c.t);
    ASSERT_EQ(r.error, Sgp4Error::None) << "t = " << c.t;
    EXPECT_EQ(r.position_km.x, c.x) << "t = " << c.t;
    EXPECT_EQ(r.position_km.y, c.y) << "t = " << c.t;
    EXPECT_EQ(r.position_km.z, c.z) << "t = " << c.t;
}

TEST(Sgp4Resonance, FarStatesAreThoseOfTheIntegrationFromTheEpoch) {
    // A fresh model for every time: its kept states are made straight up to it.
    const std::vector<FarCase> all = far_cases();
    for (const FarCase& c : all) expect_bits(model_of(*c.set), c);
    // One model per set asked at every time, farthest first and again in
    // turn, and its copy (which shares the kept states).
    for (const Set* s : {&kMolniya8195, &kMolniya21897, &kGeo24208, &kGeo26900}) {
        const Sgp4Model m = model_of(*s);
        std::vector<FarCase> cases;
        for (const FarCase& c : all)
            if (c.set == s) cases.push_back(c);
        std::sort(cases.begin(), cases.end(), [](const FarCase& a, const FarCase& b) {
            return std::fabs(a.t) > std::fabs(b.t);
        });
        for (int pass = 0; pass < 2; ++pass)
            for (const FarCase& c : cases) expect_bits(m, c);
        const Sgp4Model copy = m;
        for (const FarCase& c : cases) expect_bits(copy, c);
    }
}

// Every time of one day of a look at 20 s, 8 years out: each state, a step
// either side of every kept one, agrees with a model that has kept none
// before it was asked.
TEST(Sgp4Resonance, EveryStepBetweenKeptStatesAgrees) {
    const Sgp4Model walked = model_of(kMolniya8195);
    for (double t = 4.2e6; t < 4.2e6 + 1440.0; t += 1.0 / 3.0) walked.propagate(t);
    for (double t = 4.2e6 - 720.0 * 9; t < 4.2e6 + 1440.0; t += 720.0 * 0.5 + 0.25) {
        const Vec3 a = walked.propagate(t).position_km;
        const Vec3 b = model_of(kMolniya8195).propagate(t).position_km;
        EXPECT_EQ(a.x, b.x) << "t = " << t;
        EXPECT_EQ(a.y, b.y) << "t = " << t;
        EXPECT_EQ(a.z, b.z) << "t = " << t;
    }
}

// Several threads on one model, each asking the far times in its own order
// while the kept states are still being made.
TEST(Sgp4Resonance, ThreadsShareTheKeptStates) {
    const std::vector<FarCase> all = far_cases();
    for (const Set* s : {&kMolniya8195, &kGeo24208}) {
        const Sgp4Model m = model_of(*s);
        std::vector<FarCase> cases;
        for (const FarCase& c : all)
            if (c.set == s) cases.push_back(c);
        std::vector<std::thread> threads;
        std::vector<int> wrong(8, 0);
        std::atomic<int> waiting{8};
        for (int i = 0; i < 8; ++i) {
            threads.emplace_back([&, i] {
                std::vector<FarCase> mine = cases;
                std::shuffle(mine.begin(), mine.end(), std::mt19937(unsigned(i)));
                // All start together, while none of the far states is made.
                waiting.fetch_sub(1);
                while (waiting.load() > 0) std::this_thread::yield();
                for (int round = 0; round < 3; ++round)
                    for (const FarCase& c : mine) {
                        const Vec3 p = m.propagate(c.t).position_km;
                        wrong[size_t(i)] += p.x != c.x || p.y != c.y || p.z != c.z;
                    }
            });
        }
        for (std::thread& t : threads) t.join();
        for (int i = 0; i < 8; ++i) EXPECT_EQ(wrong[size_t(i)], 0) << "thread " << i;
    }
}

}  // namespace
}  // namespace zorp
