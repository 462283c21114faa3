// Random pass-plan instances and the exhaustive optimum they are checked
// against (small instances only: every subset is tried).
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "core/plan.h"

namespace zorp::plan_fixture {

struct Pointing {
    double aos_az, aos_el, los_az, los_el;
};

// A random instance: passes of 2 to 15 minutes over 6 hours, turns at 6
// degrees a second on each axis from one pass's end to the next's start.
struct Instance {
    PlanProblem problem;
    std::vector<Pointing> pointing;
};

Instance random_instance(std::mt19937& rng, int n, int antennas, int satellites, bool once) {
    Instance in;
    std::uniform_real_distribution<double> start(0, 6 * 3600.0), length(120, 900), az(0, 360), el(0, 90),
        value(0.5, 10);
    const UtcTime t0 = utc_from_civil(CivilTime{2026, 12, 21, 0, 0, 0});
    for (int i = 0; i < n; ++i) {
        PlanCandidate c;
        c.antenna = int(rng() % unsigned(antennas));
        c.satellite = int(rng() % unsigned(satellites));
        const double s = start(rng);
        c.aos = add_seconds(t0, s);
        c.los = add_seconds(t0, s + length(rng));
        c.value = value(rng);
        in.problem.candidates.push_back(c);
        in.pointing.push_back({az(rng), el(rng), az(rng), el(rng)});
    }
    in.problem.once = once;
    in.problem.max_slew_s = 60;
    const std::vector<Pointing>* pts = &in.pointing;
    const std::vector<PlanCandidate>* cs = &in.problem.candidates;
    in.problem.slew = [pts, cs](const PlanCandidate& a, const PlanCandidate& b) {
        const Pointing& pa = (*pts)[size_t(&a - cs->data())];
        const Pointing& pb = (*pts)[size_t(&b - cs->data())];
        return std::max(std::fabs(pb.aos_az - pa.los_az), std::fabs(pb.aos_el - pa.los_el)) / 6.0;
    };
    return in;
}

// The best valid subset by trying them all.
double exhaustive_best(const PlanProblem& p) {
    const size_t n = p.candidates.size();
    double best = 0;
    for (uint32_t mask = 0; mask < (1u << n); ++mask) {
        std::vector<int> taken;
        double v = 0;
        for (size_t i = 0; i < n; ++i)
            if (mask & (1u << i)) {
                taken.push_back(int(i));
                v += p.candidates[i].value;
            }
        if (v > best && plan_is_valid(p, taken)) best = v;
    }
    return best;
}

}  // namespace zorp::plan_fixture
