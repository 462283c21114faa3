/*
 * Chooses which candidates each antenna takes so that their summed value is high, and measures how
 * far such a choice can lie from the best. The base is a dynamic programme that solves one antenna
 * by itself; without the once rule the antennas do not interact and its results add up to the best
 * plan. The rule bars a satellite from two antennas at overlapping times: then plan_greedy builds
 * a plan and improves it antenna by antenna, while plan_once_bound reruns the programme on priced
 * values for an upper limit. That limit uses the value of a plan made beforehand, and plan_gap
 * turns the two into a fraction. Plans are lists of indices into the problem's candidates.
 */
#include "core/plan.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace zorp {

namespace {

// The turn from a's end to b's start, so the order of the arguments matters. Without a slew
// function turns take no time.
double slew_s(const PlanProblem& p, const PlanCandidate& a, const PlanCandidate& b) {
    return p.slew ? p.slew(a, b) : 0.0;
}

// Both comparisons are strict, so a candidate that starts at the very moment another ends does not
// overlap it.
bool overlap(const PlanCandidate& a, const PlanCandidate& b) { return a.aos < b.los && b.aos < a.los; }

// The candidates of each antenna, sorted by LOS (ties by AOS, then index).
std::vector<std::vector<int>> by_antenna(const PlanProblem& p, const std::vector<bool>& allowed) {
    // Counted over all candidates, including those filtered out below, so list a belongs to
    // antenna a even when it is empty. plan_greedy picks its antenna's list by that position.
    int antennas = 0;
    for (const PlanCandidate& c : p.candidates) antennas = std::max(antennas, c.antenna + 1);
    std::vector<std::vector<int>> out(static_cast<size_t>(antennas));
    for (size_t i = 0; i < p.candidates.size(); ++i)
        if ((allowed.empty() || allowed[i]) && p.candidates[i].value > 0)
            out[size_t(p.candidates[i].antenna)].push_back(int(i));
    for (std::vector<int>& list : out)
        std::sort(list.begin(), list.end(), [&](int a, int b) {
            const PlanCandidate &x = p.candidates[size_t(a)], &y = p.candidates[size_t(b)];
            if (x.los != y.los) return x.los < y.los;
            if (x.aos != y.aos) return x.aos < y.aos;
            // The index as last key makes the order total, so equal times give the same plan on
            // every run.
            return a < b;
        });
    return out;
}

// Weighted interval scheduling over one antenna's candidates sorted by LOS.
// best[j] is the value of the best chain that ends with j; a predecessor
// whose LOS lies more than the longest turn before j's AOS always fits (the
// prefix maximum of best, found by binary search), those nearer are checked
// one by one.
void plan_one(const PlanProblem& p, const std::vector<int>& order, Plan& plan) {
    const size_t n = order.size();
    if (n == 0) return;
    const auto& c = p.candidates;
    std::vector<double> best(n), prefix(n);       // prefix[k]: max best[0..k]
    std::vector<long> from(n, -1), prefix_at(n);  // the chain's predecessor; where prefix[k] is
    // Predecessors at least this far back are accepted without calling follows, so max_slew_s must
    // be no shorter than any turn slew can return; a longer turn would slip into a chain
    // unchecked.
    const double window_s = std::max(0.0, p.max_slew_s);
    for (size_t j = 0; j < n; ++j) {
        // Example with a longest turn of 60 s: j has AOS 200 and value 4, and earlier chains end
        // at LOS 100 with best 5 and at LOS 170 with best 7. The first surely fits (100 s). The
        // second leaves 30 s, so follows decides: a turn of 20 s gives best[j] = 11, one of 40 s
        // leaves 9.
        const PlanCandidate& cj = c[size_t(order[j])];
        double pred = 0;
        long pred_at = -1;
        // The predecessors that surely fit: LOS at least the longest turn
        // before the AOS (a beginning of the LOS order).
        const auto sure_end = std::partition_point(order.begin(), order.begin() + long(j), [&](int i) {
            return seconds_between(c[size_t(i)].los, cj.aos) >= window_s;
        });
        // The last sure predecessor, or -1 if there is none. The best chain up to k may end before
        // k, which is why prefix_at is kept beside prefix.
        const long k = long(sure_end - order.begin()) - 1;
        if (k >= 0 && prefix[size_t(k)] > pred) {
            pred = prefix[size_t(k)];
            pred_at = prefix_at[size_t(k)];
        }
        for (long i = k + 1; i < long(j); ++i) {
            const PlanCandidate& ci = c[size_t(order[size_t(i)])];
            if (ci.los > cj.aos) break;  // sorted by LOS: none further fits
            // The value is compared first, so follows, which may call the slew function, runs just
            // for predecessors that would improve the chain.
            if (best[size_t(i)] > pred && follows(p, ci, cj)) {
                pred = best[size_t(i)];
                pred_at = i;
            }
        }
        best[j] = cj.value + pred;
        from[j] = pred_at;
        if (j == 0 || best[j] > prefix[j - 1]) {
            prefix[j] = best[j];
            prefix_at[j] = long(j);
        } else {
            prefix[j] = prefix[j - 1];
            prefix_at[j] = prefix_at[j - 1];
        }
    }
    std::vector<int> chain;
    // Walks back from the end of the best chain to the -1 that marks its first member, hence the
    // reversal into time order. plan_greedy relies on that order when it stores the result.
    for (long at = prefix_at[n - 1]; at >= 0; at = from[size_t(at)]) chain.push_back(order[size_t(at)]);
    std::reverse(chain.begin(), chain.end());
    // Adds to the plan instead of replacing it, so one Plan can gather several antennas in turn.
    plan.value += prefix[n - 1];
    plan.taken.insert(plan.taken.end(), chain.begin(), chain.end());
}

// Puts each antenna's passes side by side in time order. With the index as last key, repeats of a
// candidate also become neighbours, which plan_is_valid needs to find them by looking one place
// back.
void sort_plan(const PlanProblem& p, std::vector<int>& taken) {
    std::sort(taken.begin(), taken.end(), [&](int a, int b) {
        const PlanCandidate &x = p.candidates[size_t(a)], &y = p.candidates[size_t(b)];
        if (x.antenna != y.antenna) return x.antenna < y.antenna;
        if (x.aos != y.aos) return x.aos < y.aos;
        return a < b;
    });
}

double value_of(const PlanProblem& p, const std::vector<int>& taken) {
    double v = 0;
    for (int i : taken) v += p.candidates[size_t(i)].value;
    return v;
}

}  // namespace

bool follows(const PlanProblem& p, const PlanCandidate& a, const PlanCandidate& b) {
    // Equal times pass this test, so back-to-back passes are allowed when the turn takes no time.
    if (a.los > b.aos) return false;
    return seconds_between(a.los, b.aos) >= slew_s(p, a, b);
}

bool compatible(const PlanProblem& p, int a, int b) {
    if (a == b) return false;
    const PlanCandidate &x = p.candidates[size_t(a)], &y = p.candidates[size_t(b)];
    // On one antenna either order will do, as long as the turn between them fits. On different
    // antennas no turn is involved and the once rule asks just for separate times.
    if (x.antenna == y.antenna) return follows(p, x, y) || follows(p, y, x);
    if (p.once && x.satellite == y.satellite) return !overlap(x, y);
    return true;
}

bool plan_is_valid(const PlanProblem& p, const std::vector<int>& taken) {
    std::vector<int> t = taken;
    sort_plan(p, t);
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i] < 0 || size_t(t[i]) >= p.candidates.size()) return false;
        if (i > 0 && t[i] == t[i - 1]) return false;
        // Neighbours suffice here: the antenna turns from one pass straight to the next, so no
        // other pair's turn is ever made.
        if (i > 0 && p.candidates[size_t(t[i])].antenna == p.candidates[size_t(t[i - 1])].antenna &&
            !follows(p, p.candidates[size_t(t[i - 1])], p.candidates[size_t(t[i])]))
            return false;
    }
    if (p.once)
        for (size_t i = 0; i < t.size(); ++i)
            for (size_t j = i + 1; j < t.size(); ++j) {
                // Clashes between antennas can lie anywhere in the sorted list, so every pair is
                // tried. Pairs on one antenna were settled by the loop above.
                const PlanCandidate &x = p.candidates[size_t(t[i])], &y = p.candidates[size_t(t[j])];
                if (x.antenna != y.antenna && x.satellite == y.satellite && overlap(x, y)) return false;
            }
    return true;
}

Plan plan_per_antenna(const PlanProblem& p, const std::vector<bool>& allowed) {
    Plan plan;
    // p.once is not consulted. With the rule on, the sum is therefore an upper limit and the plan
    // may break the rule, which is what plan_once_bound starts from.
    for (const std::vector<int>& order : by_antenna(p, allowed)) plan_one(p, order, plan);
    sort_plan(p, plan.taken);
    return plan;
}

Plan plan_greedy(const PlanProblem& p) {
    const size_t n = p.candidates.size();
    const auto& c = p.candidates;
    if (!p.once) return plan_per_antenna(p);
    // Greedy: best value first, where it fits among those already taken.
    std::vector<int> order(n);
    std::iota(order.begin(), order.end(), 0);
    // The stable sort keeps candidates of equal value in index order, so the result is repeatable.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return c[size_t(a)].value > c[size_t(b)].value; });
    std::vector<std::vector<int>> per_antenna;  // taken, by antenna, in time order
    for (const PlanCandidate& x : c) per_antenna.resize(std::max(per_antenna.size(), size_t(x.antenna + 1)));
    std::vector<std::vector<int>> per_satellite;
    for (const PlanCandidate& x : c) per_satellite.resize(std::max(per_satellite.size(), size_t(x.satellite + 1)));
    for (int i : order) {
        const PlanCandidate& x = c[size_t(i)];
        if (x.value <= 0) continue;
        std::vector<int>& mine = per_antenna[size_t(x.antenna)];
        // The passes already taken on this antenna are in time order and fit one another, so the
        // new one needs checking against the one after and the one before its place alone.
        auto at = std::lower_bound(mine.begin(), mine.end(), i,
                                   [&](int a, int b) { return c[size_t(a)].aos < c[size_t(b)].aos; });
        if (at != mine.end() && !follows(p, x, c[size_t(*at)])) continue;
        if (at != mine.begin() && !follows(p, c[size_t(*(at - 1))], x)) continue;
        bool clash = false;
        for (int j : per_satellite[size_t(x.satellite)])
            if (c[size_t(j)].antenna != x.antenna && overlap(c[size_t(j)], x)) clash = true;
        if (clash) continue;
        mine.insert(at, i);
        per_satellite[size_t(x.satellite)].push_back(i);
    }
    std::vector<int> taken;
    for (const auto& list : per_antenna) taken.insert(taken.end(), list.begin(), list.end());
    // Each antenna's plan made anew among what the others leave it.
    std::vector<bool> in(n, false);
    for (int i : taken) in[size_t(i)] = true;
    // Greedy may take a pass of value 10 that blocks two of 6 on the same antenna; replanning that
    // antenna swaps it for 12. A gain on one antenna can free a satellite for another, so rounds
    // repeat until none gains.
    for (bool gained = true; gained;) {
        gained = false;
        for (size_t a = 0; a < per_antenna.size(); ++a) {
            std::vector<bool> allowed(n, false);
            for (size_t i = 0; i < n; ++i) {
                if (size_t(c[i].antenna) != a) continue;
                bool free = true;
                // Blocked if another antenna holds the same satellite at an overlapping time. The
                // antenna's own present passes stay allowed, so its new plan can match the old one
                // at least.
                for (int j : per_satellite[size_t(c[i].satellite)])
                    if (in[size_t(j)] && size_t(c[size_t(j)].antenna) != a && overlap(c[size_t(j)], c[i])) free = false;
                allowed[i] = free;
            }
            Plan mine;
            plan_one(p, by_antenna(p, allowed)[a], mine);
            const double old = value_of(p, per_antenna[a]);
            // The margin, relative and absolute, keeps rounding differences from counting as
            // gains. Each accepted change raises the total, so no arrangement comes back and the
            // loop ends.
            if (mine.value > old * (1 + 1e-12) + 1e-12) {
                for (int i : per_antenna[a]) in[size_t(i)] = false;
                for (int i : mine.taken) in[size_t(i)] = true;
                // The antenna's old passes leave every satellite's list before the new ones enter;
                // a leftover would show up as a clash for the other antennas.
                for (auto& list : per_satellite)
                    list.erase(std::remove_if(list.begin(), list.end(),
                                              [&](int i) { return size_t(c[size_t(i)].antenna) == a; }),
                               list.end());
                for (int i : mine.taken) per_satellite[size_t(c[size_t(i)].satellite)].push_back(i);
                per_antenna[a] = mine.taken;
                gained = true;
            }
        }
    }
    Plan plan;
    for (const auto& list : per_antenna) plan.taken.insert(plan.taken.end(), list.begin(), list.end());
    sort_plan(p, plan.taken);
    plan.value = value_of(p, plan.taken);
    return plan;
}

// Returns sets of candidates of which at most one can be taken: those overlapping on one antenna,
// pairs with too short a turn and, under the once rule, overlapping passes of one satellite.
std::vector<std::vector<int>> plan_conflict_groups(const PlanProblem& p) {
    const auto& c = p.candidates;
    std::vector<std::vector<int>> groups;
    // Cliques of overlapping intervals: all that are up at one's AOS (a sweep
    // over the candidates sorted by AOS). Only maximal ones are kept: one at
    // each AOS that is followed by a LOS before the next AOS in the sweep.
    auto cliques = [&](std::vector<int> ids) {
        // Sorts its own copy by AOS; the caller's list is in LOS order and is used again for the
        // pairs.
        std::sort(ids.begin(), ids.end(), [&](int a, int b) { return c[size_t(a)].aos < c[size_t(b)].aos; });
        std::vector<int> up;
        for (size_t k = 0; k < ids.size(); ++k) {
            const PlanCandidate& x = c[size_t(ids[k])];
            up.erase(std::remove_if(up.begin(), up.end(), [&](int j) { return !(x.aos < c[size_t(j)].los); }),
                     up.end());
            up.push_back(ids[k]);
            // Example: A 0-10, B 5-20, C 12-30. At B the set is {A, B}, and C starts after A ends,
            // so it is kept; at C, A has gone and {B, C} is kept. Had C started at 8, {A, B} would
            // be skipped as part of {A, B, C}.
            const bool next_starts_inside =
                k + 1 < ids.size() &&
                std::all_of(up.begin(), up.end(), [&](int j) { return c[size_t(ids[k + 1])].aos < c[size_t(j)].los; });
            if (up.size() > 1 && !next_starts_inside) groups.push_back(up);
        }
    };
    std::vector<std::vector<int>> antennas = by_antenna(p, {});
    for (const std::vector<int>& ids : antennas) {
        cliques(ids);
        // Pairs that do not overlap but leave too little time to turn.
        for (size_t a = 0; a < ids.size(); ++a)
            for (size_t b = 0; b < ids.size(); ++b) {
                if (a == b) continue;
                const PlanCandidate &x = c[size_t(ids[a])], &y = c[size_t(ids[b])];
                if (x.los > y.aos || seconds_between(x.los, y.aos) > p.max_slew_s) continue;
                if (overlap(x, y)) continue;
                if (!follows(p, x, y) && !follows(p, y, x)) groups.push_back({ids[a], ids[b]});
            }
    }
    if (p.once) {
        std::vector<std::vector<int>> sats;
        for (size_t i = 0; i < c.size(); ++i) {
            if (c[i].value <= 0) continue;
            sats.resize(std::max(sats.size(), size_t(c[i].satellite + 1)));
            sats[size_t(c[i].satellite)].push_back(int(i));
        }
        for (std::vector<int>& ids : sats) cliques(ids);
    }
    // Sorting members first makes equal sets compare equal, so a group found both by antenna and
    // by satellite is kept once.
    for (std::vector<int>& g : groups) std::sort(g.begin(), g.end());
    std::sort(groups.begin(), groups.end());
    groups.erase(std::unique(groups.begin(), groups.end()), groups.end());
    return groups;
}

double plan_gap(double value, double bound) {
    // A bound of zero or less leaves nothing to gain, and the test also avoids dividing by zero. A
    // value of 90 under a bound of 100 gives 0.1.
    if (bound <= 0) return 0;
    return std::max(0.0, (bound - value) / bound);
}

// Lagrangian relaxation: the once rule is dropped and each group gets a price its passes pay when
// taken. For any prices of zero or more, the sum of prices plus the best priced plan is no less
// than the best valid plan, so every round gives a true bound and more iterations can just tighten
// it.
double plan_once_bound(const PlanProblem& p, double lower, int iterations) {
    const auto& c = p.candidates;
    const size_t n = c.size();
    if (!p.once) return plan_per_antenna(p).value;
    // The groups: for each pass, the passes of its satellite up at its AOS.
    std::vector<std::vector<int>> per_satellite;
    for (size_t i = 0; i < n; ++i) {
        const size_t s = size_t(std::max(0, c[i].satellite));
        if (per_satellite.size() <= s) per_satellite.resize(s + 1);
        per_satellite[s].push_back(int(i));
    }
    std::vector<std::vector<int>> groups;
    std::vector<std::vector<int>> member_of(n);
    for (std::vector<int>& ids : per_satellite) {
        std::sort(ids.begin(), ids.end(), [&](int a, int b) { return c[size_t(a)].aos < c[size_t(b)].aos; });
        for (size_t k = 0; k < ids.size(); ++k) {
            std::vector<int> g;
            const UtcTime t = c[size_t(ids[k])].aos;
            // Two overlapping passes are both up at the later AOS, so groups taken at each AOS
            // catch every overlap. The second loop adds passes with exactly the same AOS, which
            // the sort may have put after k.
            for (size_t m = 0; m <= k; ++m)
                if (t < c[size_t(ids[m])].los) g.push_back(ids[m]);
            for (size_t m = k + 1; m < ids.size() && !(t < c[size_t(ids[m])].aos); ++m) g.push_back(ids[m]);
            if (g.size() < 2) continue;
            for (int i : g) member_of[size_t(i)].push_back(int(groups.size()));
            groups.push_back(std::move(g));
        }
    }
    PlanProblem q = p;
    q.once = false;
    // The turns of the priced copy are the original candidates' turns.
    if (p.slew)
        q.slew = [&p, &q](const PlanCandidate& a, const PlanCandidate& b) {
            // The index comes from the argument's address, so slew must be handed references into
            // q.candidates, as plan_one does, and that vector must not be resized or moved; a
            // copied candidate would give a meaningless index.
            return p.slew(p.candidates[size_t(&a - q.candidates.data())], p.candidates[size_t(&b - q.candidates.data())]);
        };
    std::vector<double> price(groups.size(), 0.0);
    std::vector<bool> allowed(n), taken(n);
    double best = std::numeric_limits<double>::infinity();
    double theta = 1.0;
    int since_better = 0;
    // At least one round runs, even for zero iterations. Its prices are all zero, so it gives the
    // plain per-antenna total.
    for (int round = 0; round < std::max(1, iterations); ++round) {
        double priced = 0;
        for (double v : price) priced += v;
        for (size_t i = 0; i < n; ++i) {
            double v = c[i].value;
            // A pass pays for each group it is in: value 5 with prices 1 and 2 counts as 2, while
            // prices 3 and 3 make it -1 and rule it out for this round.
            for (int g : member_of[i]) v -= price[size_t(g)];
            q.candidates[i].value = v;
            allowed[i] = v > 1e-12;
        }
        const Plan plan = plan_per_antenna(q, allowed);
        const double bound = priced + plan.value;
        // The first round needs its own test: best is still infinite, and infinity minus infinity
        // is not a number, so the comparison would fail.
        if (round == 0 || bound < best - 1e-9 * std::max(1.0, std::fabs(best))) {
            best = bound;
            since_better = 0;
        } else if (++since_better >= 5) {
            theta /= 2;
            since_better = 0;
        }
        std::fill(taken.begin(), taken.end(), false);
        for (int i : plan.taken) taken[size_t(i)] = true;
        // The subgradient: 1 - (taken in the group), projected on price >= 0.
        std::vector<double> sub(groups.size());
        double norm = 0;
        for (size_t g = 0; g < groups.size(); ++g) {
            double s = 1;
            for (int i : groups[g]) s -= taken[size_t(i)] ? 1 : 0;
            // A group with three passes taken gives -2 and its price rises; one with none gives 1
            // and its price falls. A price already at zero cannot fall, so it must not count in
            // the norm and shrink the step for the others.
            if (price[g] <= 0 && s > 0) s = 0;
            sub[g] = s;
            norm += s * s;
        }
        // A zero norm means no group is taken twice and each priced group exactly once, so the
        // plan keeps the rule and its value equals the bound. Without any groups this happens in
        // the first round.
        if (norm == 0 || best - lower <= 1e-9 * std::max(1.0, std::fabs(best))) break;  // no better prices
        // The step grows with the distance still to close: theta 1, bound 12, lower 10 and two
        // groups at -1 give 2 / 2 = 1, so both prices rise by 1. The small floor keeps the step
        // positive when the bound is not above lower.
        const double step = theta * std::max(bound - lower, 1e-9 * std::max(1.0, bound)) / norm;
        for (size_t g = 0; g < groups.size(); ++g) price[g] = std::max(0.0, price[g] - step * sub[g]);
    }
    // The bound is not reported below lower, which must be the value of a valid plan or less for
    // the result to hold.
    return std::max(best, lower);
}

}  // namespace zorp
