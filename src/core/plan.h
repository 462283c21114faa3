// Which antenna takes which pass: the choice among candidate passes that
// maximises their summed value, where each antenna follows one pass at a time
// and needs time to turn from one pass's end to the next one's start.
//
// For one antenna this is weighted interval scheduling: passes sorted by
// their end, each the best chain of compatible passes before it plus its own
// value (a dynamic programme, O(n log n) with the slew window searched
// explicitly). With `once` a satellite's pass is taken by at most one antenna
// of the network: candidates of one satellite at different antennas that
// overlap in time exclude each other. That is no longer interval scheduling;
// the integer programme is solved outside core (the app's GLPK solver) from
// the conflict sets given here, or approximately by `plan_greedy`.
#pragma once
#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

#include "core/time.h"

namespace zorp {

struct PlanCandidate {
    int antenna = 0;    // the station whose antenna would follow it
    int satellite = 0;  // which satellite (for the once rule)
    UtcTime aos, los;   // when it is followed
    double value = 0;   // what taking it is worth (> 0)
};

// Seconds the antenna needs to turn from the end of `from` to the start of
// `to` (both of the same antenna). The solvers assume it obeys the triangle
// inequality, as a turn at fixed axis rates does, so that only consecutive
// passes of an antenna need checking.
using SlewSeconds = std::function<double(const PlanCandidate& from, const PlanCandidate& to)>;

struct PlanProblem {
    std::vector<PlanCandidate> candidates;
    SlewSeconds slew;          // empty: turning takes no time
    double max_slew_s = 0;     // no slew() is longer (a bound for the search)
    bool once = false;         // a satellite's pass at one antenna at most
};

struct Plan {
    std::vector<int> taken;  // indices into the candidates, by antenna, then time
    double value = 0;        // the sum of their values
};

// Whether an antenna can take `b` after `a` (a's LOS plus the turn no later
// than b's AOS). Both of the same antenna.
bool follows(const PlanProblem& p, const PlanCandidate& a, const PlanCandidate& b);

// Whether two candidates may both be taken: of one antenna, one follows the
// other; with once, of one satellite at different antennas, they do not
// overlap.
bool compatible(const PlanProblem& p, int a, int b);

// Whether a set of candidates is a valid plan (consecutive passes of each
// antenna follow each other; the once rule between antennas).
bool plan_is_valid(const PlanProblem& p, const std::vector<int>& taken);

// The optimal plan of each antenna on its own among the candidates allowed
// (all when `allowed` is empty); exact without once.
Plan plan_per_antenna(const PlanProblem& p, const std::vector<bool>& allowed = {});

// With once: the candidates taken by value, best first, where they fit; then
// each antenna's plan made anew, optimally, among the candidates the other
// antennas leave it, until no antenna gains. A valid plan, not always the
// optimum.
Plan plan_greedy(const PlanProblem& p);

// The constraints of the integer programme: at most one candidate of each
// group is taken. Groups are the cliques of overlapping passes of an antenna
// (all that are up at one pass's AOS), pairs that overlap not but leave too
// little time to turn, and with once the cliques of one satellite's
// overlapping passes across antennas. Every pair of incompatible candidates
// lies in some group, and every group is pairwise incompatible. The
// programme's feasible sets are then the valid plans whenever each pass lasts
// at least as long as the turn from its start to its end (the passes a
// rotator can follow): the turn between two passes is then never longer than
// the time between them through any pass that lies in between.
std::vector<std::vector<int>> plan_conflict_groups(const PlanProblem& p);

// With once: an upper bound of every plan's value, from the once rule
// relaxed with a price on each group of one satellite's passes that overlap
// in time (at most one of them is taken): for any prices, each antenna's own
// optimal plan on the values less the prices of their groups, plus the
// prices, is worth at least the best plan. The prices are improved by
// subgradient steps (Polyak's rule towards `lower`, the value of a known
// plan) for up to `iterations` rounds of per-antenna plans, and the least
// bound found is returned; it is never above the linear-programming bound
// of the same once groups by more than the steps leave.
//
// Notes: each round costs one plan_per_antenna; the bound is at least
// `lower` (when `lower` is a plan's value).
// Reference: M. L. Fisher, "The Lagrangian relaxation method for solving
// integer programming problems", Management Science 27 (1981).
double plan_once_bound(const PlanProblem& p, double lower, int iterations = 80);

// The plan's value over an upper bound, as a relative gap (0 when optimal).
double plan_gap(double value, double bound);

}  // namespace zorp
