#include "app/plan_solver.h"

#include <glpk.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace zorp {

namespace {

struct ProblemDeleter {
    void operator()(glp_prob* p) const { glp_delete_prob(p); }
};

// GLPK talks on standard output unless told not to.
struct Quiet {
    Quiet() { glp_term_out(GLP_OFF); }
};

// max sum value x, one of each conflict group at most, 0 <= x <= 1.
std::unique_ptr<glp_prob, ProblemDeleter> build(const PlanProblem& p, bool integer) {
    static const Quiet quiet;
    std::unique_ptr<glp_prob, ProblemDeleter> lp(glp_create_prob());
    glp_set_obj_dir(lp.get(), GLP_MAX);
    const int n = int(p.candidates.size());
    glp_add_cols(lp.get(), n);
    for (int j = 1; j <= n; ++j) {
        glp_set_col_bnds(lp.get(), j, GLP_DB, 0.0, 1.0);
        glp_set_obj_coef(lp.get(), j, std::max(0.0, p.candidates[size_t(j - 1)].value));
        if (integer) glp_set_col_kind(lp.get(), j, GLP_BV);
    }
    const std::vector<std::vector<int>> groups = plan_conflict_groups(p);
    if (!groups.empty()) {
        glp_add_rows(lp.get(), int(groups.size()));
        std::vector<int> ia{0}, ja{0};
        std::vector<double> ar{0};
        for (size_t g = 0; g < groups.size(); ++g) {
            glp_set_row_bnds(lp.get(), int(g + 1), GLP_UP, 0.0, 1.0);
            for (int i : groups[g]) {
                ia.push_back(int(g + 1));
                ja.push_back(i + 1);
                ar.push_back(1.0);
            }
        }
        glp_load_matrix(lp.get(), int(ia.size() - 1), ia.data(), ja.data(), ar.data());
    }
    return lp;
}

double value_of(const PlanProblem& p, const std::vector<int>& taken) {
    double v = 0;
    for (int i : taken) v += p.candidates[size_t(i)].value;
    return v;
}

}  // namespace

Plan solve_plan_exact(const PlanProblem& p, double time_limit_s) {
    Plan plan;
    if (p.candidates.empty()) return plan;
    auto lp = build(p, true);
    glp_iocp parm;
    glp_init_iocp(&parm);
    parm.presolve = GLP_ON;
    parm.tm_lim = int(time_limit_s * 1000);
    const int rc = glp_intopt(lp.get(), &parm);
    const int status = glp_mip_status(lp.get());
    if (rc != 0 && !(rc == GLP_ETMLIM && status == GLP_FEAS))
        throw std::runtime_error("the integer programme found no plan (GLPK code " + std::to_string(rc) + ")");
    if (status != GLP_OPT && status != GLP_FEAS) throw std::runtime_error("the integer programme found no plan");
    for (int j = 1; j <= int(p.candidates.size()); ++j)
        if (glp_mip_col_val(lp.get(), j) > 0.5) plan.taken.push_back(j - 1);
    plan.value = value_of(p, plan.taken);
    return plan;
}

double plan_lp_bound(const PlanProblem& p) {
    if (p.candidates.empty()) return 0;
    auto lp = build(p, false);
    glp_smcp parm;
    glp_init_smcp(&parm);
    parm.msg_lev = GLP_MSG_OFF;
    if (glp_simplex(lp.get(), &parm) != 0 || glp_get_status(lp.get()) != GLP_OPT) {
        // No bound from the relaxation: every candidate taken is one.
        double all = 0;
        for (const PlanCandidate& c : p.candidates) all += std::max(0.0, c.value);
        return all;
    }
    return glp_get_obj_val(lp.get());
}

PlanOutcome make_plan(const PlanProblem& p, size_t exact_limit) {
    PlanOutcome out;
    if (!p.once) {
        out.plan = plan_per_antenna(p);
        out.exact = true;
        out.bound = out.plan.value;
        out.method = "per-antenna";
        return out;
    }
    if (p.candidates.size() <= exact_limit) {
        try {
            out.plan = solve_plan_exact(p);
            out.exact = plan_is_valid(p, out.plan.taken);
            if (out.exact) {
                out.bound = out.plan.value;
                out.method = "integer programme";
                return out;
            }
        } catch (const std::runtime_error&) {
        }
    }
    out.plan = plan_greedy(p);
    out.exact = false;
    // Both bounds hold; the simplex is slow on tens of thousands of
    // candidates, the priced per-antenna plans are not.
    double bound = plan_once_bound(p, out.plan.value);
    if (p.candidates.size() <= kExactPlanLimit) bound = std::min(bound, plan_lp_bound(p));
    out.bound = std::max(out.plan.value, bound);
    out.method = "greedy";
    return out;
}

}  // namespace zorp
