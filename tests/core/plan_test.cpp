// The pass plan against an exhaustive search over every subset of small
// random instances: the per-antenna programme finds the optimum, the greedy
// plan is valid and never better than it, and the conflict groups handed to
// the integer programme allow exactly the valid plans.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "core/plan.h"
#include "../plan_fixture.h"

namespace zorp {
namespace {

using namespace plan_fixture;

TEST(Plan, OneAntennaPerAntennaProgrammeIsOptimal) {
    std::mt19937 rng(20261221);
    for (int trial = 0; trial < 300; ++trial) {
        const int n = 4 + int(rng() % 11);
        const int antennas = 1 + int(rng() % 3);
        Instance in = random_instance(rng, n, antennas, 4, false);
        const Plan plan = plan_per_antenna(in.problem);
        ASSERT_TRUE(plan_is_valid(in.problem, plan.taken)) << "trial " << trial;
        double sum = 0;
        for (int i : plan.taken) sum += in.problem.candidates[size_t(i)].value;
        EXPECT_NEAR(sum, plan.value, 1e-9);
        EXPECT_NEAR(plan.value, exhaustive_best(in.problem), 1e-9) << "trial " << trial << " n " << n;
    }
}

TEST(Plan, TurnTimeDecidesBetweenTwoCloseCandidates) {
    // Two passes 30 s apart: a 180-degree turn at 6 degrees a second takes
    // 30 s and fits; the same turn at 3 degrees a second does not.
    for (double rate : {6.0, 3.0}) {
        PlanProblem p;
        const UtcTime t0 = utc_from_civil(CivilTime{2026, 12, 21, 0, 0, 0});
        p.candidates = {{0, 0, t0, add_seconds(t0, 600), 5}, {0, 1, add_seconds(t0, 630), add_seconds(t0, 1200), 4}};
        p.max_slew_s = 60;
        p.slew = [rate](const PlanCandidate&, const PlanCandidate&) { return 180.0 / rate; };
        const Plan plan = plan_per_antenna(p);
        EXPECT_EQ(plan.taken.size(), rate == 6.0 ? 2u : 1u) << rate;
        EXPECT_DOUBLE_EQ(plan.value, rate == 6.0 ? 9.0 : 5.0);
    }
}

TEST(Plan, GreedyWithOnceIsValidAndNoBetterThanTheOptimum) {
    std::mt19937 rng(7);
    int optimal = 0;
    const int trials = 200;
    for (int trial = 0; trial < trials; ++trial) {
        const int n = 4 + int(rng() % 11);
        Instance in = random_instance(rng, n, 3, 3, true);
        const Plan plan = plan_greedy(in.problem);
        ASSERT_TRUE(plan_is_valid(in.problem, plan.taken)) << "trial " << trial;
        const double best = exhaustive_best(in.problem);
        EXPECT_LE(plan.value, best + 1e-9);
        if (plan.value > best - 1e-9) ++optimal;
    }
    // The improvement per antenna makes the greedy plan optimal most times.
    EXPECT_GT(optimal, trials * 3 / 4);
}

TEST(Plan, PricedBoundLiesBetweenTheOptimumAndThePlansOfEachAntennaAlone) {
    // Any prices give a bound above the optimum; the steps must bring it
    // well below the bound without prices (each antenna planning alone).
    std::mt19937 rng(31);
    double above_priced = 0, above_alone = 0;
    for (int trial = 0; trial < 150; ++trial) {
        const int n = 6 + int(rng() % 9);
        Instance in = random_instance(rng, n, 3, 2, true);
        const double best = exhaustive_best(in.problem);
        in.problem.once = false;  // (the fixture's turns read the instance's own candidates)
        const double unpriced = plan_per_antenna(in.problem).value;
        in.problem.once = true;
        // From a poor plan (none) so that the steps, not the lower value, end it.
        const double bound = plan_once_bound(in.problem, 0, 200);
        EXPECT_GE(bound, best - 1e-9) << "trial " << trial;
        EXPECT_LE(bound, unpriced + 1e-9) << "trial " << trial;
        above_priced += bound - best;
        above_alone += unpriced - best;
    }
    std::printf("priced bound above the optimum: %.3f in all, the unpriced one %.3f\n", above_priced, above_alone);
    EXPECT_LT(above_priced, 0.25 * above_alone);
}

TEST(Plan, OnceKeepsASatellitesPassAtOneAntenna) {
    // The same pass seen by two stations: without once both take it.
    const UtcTime t0 = utc_from_civil(CivilTime{2026, 12, 21, 0, 0, 0});
    PlanProblem p;
    p.candidates = {{0, 0, t0, add_seconds(t0, 600), 5}, {1, 0, add_seconds(t0, 120), add_seconds(t0, 720), 6}};
    EXPECT_EQ(plan_per_antenna(p).taken.size(), 2u);
    p.once = true;
    const Plan plan = plan_greedy(p);
    ASSERT_EQ(plan.taken.size(), 1u);
    EXPECT_EQ(plan.taken[0], 1);
    EXPECT_FALSE(plan_is_valid(p, {0, 1}));
}

TEST(Plan, ConflictGroupsAllowExactlyTheValidPlans) {
    std::mt19937 rng(99);
    for (int trial = 0; trial < 120; ++trial) {
        const int n = 3 + int(rng() % 10);
        Instance in = random_instance(rng, n, 2, 3, trial % 2 == 0);
        const auto groups = plan_conflict_groups(in.problem);
        for (const auto& g : groups) {
            ASSERT_GE(g.size(), 2u);
            for (size_t a = 0; a < g.size(); ++a)
                for (size_t b = a + 1; b < g.size(); ++b)
                    ASSERT_FALSE(compatible(in.problem, g[a], g[b])) << "trial " << trial;
        }
        for (uint32_t mask = 0; mask < (1u << n); ++mask) {
            std::vector<int> taken;
            for (int i = 0; i < n; ++i)
                if (mask & (1u << i)) taken.push_back(i);
            bool allowed = true;
            for (const auto& g : groups) {
                int k = 0;
                for (int i : g) k += (mask >> i) & 1u;
                if (k > 1) allowed = false;
            }
            ASSERT_EQ(allowed, plan_is_valid(in.problem, taken)) << "trial " << trial << " mask " << mask;
        }
    }
}

TEST(Plan, GapIsRelativeToTheBound) {
    EXPECT_DOUBLE_EQ(plan_gap(90, 100), 0.1);
    EXPECT_DOUBLE_EQ(plan_gap(100, 100), 0);
    EXPECT_DOUBLE_EQ(plan_gap(0, 0), 0);
}

}  // namespace
}  // namespace zorp
