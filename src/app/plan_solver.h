// The pass plan's integer programme on GLPK: exact plans for networks whose
// candidates are few enough, and the linear-programming bound that says how
// far a greedy plan may be from the optimum.
#pragma once
#include <cstddef>
#include <string>

#include "core/plan.h"

namespace zorp {

struct PlanOutcome {
    Plan plan;
    bool exact = false;      // solved to optimality by the integer programme
    double bound = 0;        // an upper bound of the optimum's value
    std::string method;      // "per-antenna", "integer programme", "greedy"
};

// The candidates up to which the once rule is solved as an integer programme.
inline constexpr size_t kExactPlanLimit = 5000;

// The optimal plan by the integer programme (at most one candidate of each
// conflict group); throws std::runtime_error when GLPK finds none in time.
Plan solve_plan_exact(const PlanProblem& p, double time_limit_s = 60);

// The optimum of the linear relaxation of that programme: no plan is worth more.
double plan_lp_bound(const PlanProblem& p);

// The plan as the network asks for it: per antenna when each antenna plans
// alone (exact), the integer programme with once up to `exact_limit`
// candidates, the greedy plan with its bound beyond (the least of the
// priced bound of core/plan.h and, up to kExactPlanLimit candidates, the
// linear-programming one).
PlanOutcome make_plan(const PlanProblem& p, size_t exact_limit = kExactPlanLimit);

}  // namespace zorp
