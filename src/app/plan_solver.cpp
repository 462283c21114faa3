/*
 * Picks the passes of a plan and puts an upper bound beside its value. Without the once rule
 * make_plan takes the per-antenna plan; with it, a small problem goes to solve_plan_exact and
 * anything else, or a failed solve, to the greedy plan. The exact solver and plan_lp_bound share
 * one model from build, binary for the first and continuous for the second. GLPK is reached
 * through the table that glpk() fills, so a call added here needs its name in the list below.
 */
#include "app/plan_solver.h"

#include <dlfcn.h>
#include <glpk.h>

#include <mutex>
#include <string>

#include <memory>
#include <stdexcept>
#include <vector>

namespace zorp {

namespace {

// GLPK is loaded when a plan first needs it rather than at the program's
// start: the interactive program and the other modes never solve one, and
// the library with those it pulls in would take their memory.
#define ZORP_GLPK_FUNCTIONS(X) \
    X(glp_add_cols) \
    X(glp_add_rows) \
    X(glp_create_prob) \
    X(glp_delete_prob) \
    X(glp_get_obj_val) \
    X(glp_get_status) \
    X(glp_init_iocp) \
    X(glp_init_smcp) \
    X(glp_intopt) \
    X(glp_load_matrix) \
    X(glp_mip_col_val) \
    X(glp_mip_status) \
    X(glp_set_col_bnds) \
    X(glp_set_col_kind) \
    X(glp_set_obj_coef) \
    X(glp_set_obj_dir) \
    X(glp_set_row_bnds) \
    X(glp_simplex) \
    X(glp_term_out)

// The pointer types come from the declarations in glpk.h through decltype, which is unevaluated
// and so leaves no link-time reference to the library.
struct GlpkFunctions {
#define ZORP_GLPK_POINTER(name) decltype(&::name) name = nullptr;
    ZORP_GLPK_FUNCTIONS(ZORP_GLPK_POINTER)
#undef ZORP_GLPK_POINTER
};

// The functions, found at the first call; throws std::runtime_error saying
// what is missing when the library cannot be loaded.
const GlpkFunctions& glpk() {
    // A failure is stored, not thrown inside call_once: an exception there would leave the flag
    // unset and the loading would run again. Later calls throw the same message.
    static GlpkFunctions f;
    static std::string error;
    static std::once_flag once;
    std::call_once(once, [] {
        void* lib = dlopen("libglpk.so.40", RTLD_NOW | RTLD_LOCAL);
        if (!lib) {
            const char* why = dlerror();
            error = std::string("plans with --once need the GLPK library (Debian libglpk40): ") + (why ? why : "not found");
            return;
        }
// Only the first missing name is kept as the error.
#define ZORP_GLPK_FIND(name)                                            \
    f.name = reinterpret_cast<decltype(&::name)>(dlsym(lib, #name));    \
    if (!f.name && error.empty()) error = "the GLPK library has no " #name;
        ZORP_GLPK_FUNCTIONS(ZORP_GLPK_FIND)
#undef ZORP_GLPK_FIND
    });
    if (!error.empty()) throw std::runtime_error(error);
    return f;
}

struct ProblemDeleter {
    void operator()(glp_prob* p) const { glpk().glp_delete_prob(p); }
};

// GLPK talks on standard output unless told not to.
struct Quiet {
    Quiet() { glpk().glp_term_out(GLP_OFF); }
};

// max sum value x, one of each conflict group at most, 0 <= x <= 1.
std::unique_ptr<glp_prob, ProblemDeleter> build(const PlanProblem& p, bool integer) {
    // Made once, on the first call, ahead of the first problem object.
    static const Quiet quiet;
    std::unique_ptr<glp_prob, ProblemDeleter> lp(glpk().glp_create_prob());
    glpk().glp_set_obj_dir(lp.get(), GLP_MAX);
    // GLPK numbers columns from 1, so candidate j - 1 is column j. It refuses to add zero columns,
    // hence the early return of both callers on an empty problem.
    const int n = int(p.candidates.size());
    glpk().glp_add_cols(lp.get(), n);
    for (int j = 1; j <= n; ++j) {
        glpk().glp_set_col_bnds(lp.get(), j, GLP_DB, 0.0, 1.0);
        glpk().glp_set_obj_coef(lp.get(), j, std::max(0.0, p.candidates[size_t(j - 1)].value));
        // A binary column may only be 0 or 1; without this the column stays continuous, which
        // gives the relaxation.
        if (integer) glpk().glp_set_col_kind(lp.get(), j, GLP_BV);
    }
    const std::vector<std::vector<int>> groups = plan_conflict_groups(p);
    // Adding zero rows is an error in GLPK as well.
    if (!groups.empty()) {
        glpk().glp_add_rows(lp.get(), int(groups.size()));
        // GLPK reads these arrays from index 1, so slot 0 is filler and the count is size() - 1.
        // Groups {0,2} and {1,2} give rows 1,1,2,2 and columns 1,3,2,3: four entries.
        std::vector<int> ia{0}, ja{0};
        std::vector<double> ar{0};
        for (size_t g = 0; g < groups.size(); ++g) {
            glpk().glp_set_row_bnds(lp.get(), int(g + 1), GLP_UP, 0.0, 1.0);
            for (int i : groups[g]) {
                ia.push_back(int(g + 1));
                ja.push_back(i + 1);
                ar.push_back(1.0);
            }
        }
        glpk().glp_load_matrix(lp.get(), int(ia.size() - 1), ia.data(), ja.data(), ar.data());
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
    glpk().glp_init_iocp(&parm);
    // With the presolver on, glp_intopt solves the relaxation itself; otherwise it would need an
    // optimal basis from glp_simplex first.
    parm.presolve = GLP_ON;
    // GLPK counts milliseconds: 60 s becomes 60000.
    parm.tm_lim = int(time_limit_s * 1000);
    const int rc = glpk().glp_intopt(lp.get(), &parm);
    const int status = glpk().glp_mip_status(lp.get());
    // Running out of time is accepted when an integer solution is already at hand.
    if (rc != 0 && !(rc == GLP_ETMLIM && status == GLP_FEAS))
        throw std::runtime_error("the integer programme found no plan (GLPK code " + std::to_string(rc) + ")");
    if (status != GLP_OPT && status != GLP_FEAS) throw std::runtime_error("the integer programme found no plan");
    // Column values come back as floating point, so 0.5 parts the taken from the rest.
    for (int j = 1; j <= int(p.candidates.size()); ++j)
        if (glpk().glp_mip_col_val(lp.get(), j) > 0.5) plan.taken.push_back(j - 1);
    plan.value = value_of(p, plan.taken);
    return plan;
}

double plan_lp_bound(const PlanProblem& p) {
    if (p.candidates.empty()) return 0;
    auto lp = build(p, false);
    glp_smcp parm;
    glpk().glp_init_smcp(&parm);
    parm.msg_lev = GLP_MSG_OFF;
    if (glpk().glp_simplex(lp.get(), &parm) != 0 || glpk().glp_get_status(lp.get()) != GLP_OPT) {
        // No bound from the relaxation: every candidate taken is one.
        double all = 0;
        for (const PlanCandidate& c : p.candidates) all += std::max(0.0, c.value);
        return all;
    }
    return glpk().glp_get_obj_val(lp.get());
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
    // A solve that fails, or a plan that plan_is_valid turns down, leads on to the greedy plan.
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
    // Rounding in a bound must not put it below a plan that was really found: 99.9999 against a
    // plan of 100 gives 100.
    out.bound = std::max(out.plan.value, bound);
    out.method = "greedy";
    return out;
}

}  // namespace zorp
