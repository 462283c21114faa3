// The integer programme on GLPK against the exhaustive optimum, and the
// greedy plan's reported gap against the exact one on medium networks.
#include <gtest/gtest.h>

#include <random>

#include "../plan_fixture.h"
#include "app/plan_solver.h"

namespace zorp {
namespace {

using namespace plan_fixture;

TEST(PlanSolver, IntegerProgrammeFindsTheExhaustiveOptimum) {
    std::mt19937 rng(4242);
    for (int trial = 0; trial < 150; ++trial) {
        const int n = 4 + int(rng() % 11);
        Instance in = random_instance(rng, n, 1 + int(rng() % 3), 3, true);
        const Plan plan = solve_plan_exact(in.problem);
        ASSERT_TRUE(plan_is_valid(in.problem, plan.taken)) << "trial " << trial;
        EXPECT_NEAR(plan.value, exhaustive_best(in.problem), 1e-9) << "trial " << trial;
        EXPECT_GE(plan_lp_bound(in.problem), plan.value - 1e-9);
    }
}

TEST(PlanSolver, GreedyGapIsReportedAgainstABoundAboveTheOptimum) {
    // 5 antennas sharing 30 satellites over 6 hours: 300 candidates, exact
    // by the integer programme; the greedy plan's reported gap is an upper
    // bound of its real gap, and the real gap is small.
    std::mt19937 rng(11);
    double worst_real = 0;
    for (int trial = 0; trial < 5; ++trial) {
        Instance in = random_instance(rng, 300, 5, 30, true);
        const PlanOutcome exact = make_plan(in.problem);
        ASSERT_TRUE(exact.exact);
        ASSERT_EQ(exact.method, "integer programme");
        const PlanOutcome greedy = make_plan(in.problem, 0);
        ASSERT_FALSE(greedy.exact);
        ASSERT_TRUE(plan_is_valid(in.problem, greedy.plan.taken));
        const double real_gap = plan_gap(greedy.plan.value, exact.plan.value);
        const double reported = plan_gap(greedy.plan.value, greedy.bound);
        EXPECT_GE(reported, real_gap - 1e-12) << "trial " << trial;
        EXPECT_GE(greedy.bound, exact.plan.value - 1e-6);
        worst_real = std::max(worst_real, real_gap);
        std::printf("medium instance %d: exact %.3f greedy %.3f (real gap %.2f %%, reported %.2f %%)\n", trial,
                    exact.plan.value, greedy.plan.value, 100 * real_gap, 100 * reported);
    }
    EXPECT_LT(worst_real, 0.10);
}

TEST(PlanSolver, PricedBoundHoldsAgainstTheExactOptimumOnMediumInstances) {
    // The bound beyond the integer programme's reach: never below the
    // optimum, and near the linear-programming bound.
    std::mt19937 rng(23);
    for (int trial = 0; trial < 5; ++trial) {
        Instance in = random_instance(rng, 300, 5, 30, true);
        const double exact = solve_plan_exact(in.problem).value;
        const double greedy = plan_greedy(in.problem).value;
        const double priced = plan_once_bound(in.problem, greedy);
        const double lp = plan_lp_bound(in.problem);
        EXPECT_GE(priced, exact - 1e-6) << "trial " << trial;
        EXPECT_LE(plan_gap(greedy, priced), plan_gap(greedy, lp) + 0.02) << "trial " << trial;
        std::printf("medium instance %d: exact %.3f, priced bound %.3f (%.2f %% above), LP bound %.3f (%.2f %%)\n",
                    trial, exact, priced, 100 * (priced / exact - 1), lp, 100 * (lp / exact - 1));
    }
}

TEST(PlanSolver, WithoutOnceEachAntennaPlansAlone) {
    std::mt19937 rng(5);
    Instance in = random_instance(rng, 12, 2, 3, false);
    const PlanOutcome out = make_plan(in.problem);
    EXPECT_EQ(out.method, "per-antenna");
    EXPECT_NEAR(out.plan.value, exhaustive_best(in.problem), 1e-9);
}

}  // namespace
}  // namespace zorp
