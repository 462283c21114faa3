#include "link/pointing.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zorp::link {

namespace {

// Tolerance for comparing azimuths with the limits: a track that touches a
// stop exactly (0 or 360) still fits.
constexpr double kEps = 1e-9;

double norm360(double a) {
    double r = std::fmod(a, 360.0);
    if (r < 0) r += 360.0;
    return r;
}

// a - b reduced to (-180, 180].
double diff180(double a, double b) {
    double d = std::fmod(a - b, 360.0);
    if (d > 180) d -= 360;
    if (d <= -180) d += 360;
    return d;
}

bool inside(double az, const RotatorLimits& l) {
    return az >= l.az_min - kEps && az <= l.az_max + kEps;
}

double clamp_el(double el, const RotatorLimits& l) {
    if (!(el > 0)) return 0;  // also NaN
    return std::min(el, l.el_max);
}

// The samples in the mode's frame, azimuths made continuous from a start
// in [0, 360).
std::vector<PassSample> continuous(std::span<const PassSample> track, bool flipped) {
    std::vector<PassSample> out;
    out.reserve(track.size());
    for (const PassSample& s : track) {
        PassSample p = s;
        if (flipped) {
            p.az = s.az + 180;
            p.el = 180 - s.el;
        }
        if (out.empty())
            p.az = norm360(p.az);
        else
            p.az = out.back().az + diff180(p.az, out.back().az);
        out.push_back(p);
    }
    return out;
}

void shift(std::vector<PassSample>& track, double turns) {
    for (PassSample& s : track) s.az += 360.0 * turns;
}

// The whole-turn shift k that puts all of `track` inside the limits, nearest
// near_az at the start; false when there is none.
bool fitting_shift(const std::vector<PassSample>& track, const RotatorLimits& l, double near_az, double& best_k) {
    double lo = track.front().az, hi = lo;
    for (const PassSample& s : track) {
        lo = std::min(lo, s.az);
        hi = std::max(hi, s.az);
    }
    const double k_first = std::ceil((l.az_min - kEps - lo) / 360.0);
    const double k_last = std::floor((l.az_max + kEps - hi) / 360.0);
    bool found = false;
    double best_d = 0;
    for (double k = k_first; k <= k_last; k += 1) {
        const double d = std::fabs(track.front().az + 360.0 * k - near_az);
        if (!found || d < best_d) {
            found = true;
            best_d = d;
            best_k = k;
        }
    }
    return found;
}

// The reference azimuth at time t: linear between samples, the end values
// outside the track.
double reference_az(const std::vector<PassSample>& ref, double t) {
    if (t <= ref.front().t) return ref.front().az;
    if (t >= ref.back().t) return ref.back().az;
    const auto it = std::upper_bound(ref.begin(), ref.end(), t, [](double v, const PassSample& s) { return v < s.t; });
    const PassSample& b = *it;
    const PassSample& a = *(it - 1);
    if (b.t <= a.t) return b.az;
    return a.az + (b.az - a.az) * ((t - a.t) / (b.t - a.t));
}

}  // namespace

double azimuth_in_limits(double az, const RotatorLimits& l, double near) {
    // Any turn of the azimuth will do: from [0, 360) the search below runs
    // over a few turns at most, whatever the azimuth given.
    az = std::isfinite(az) ? norm360(az) : 0;
    if (!std::isfinite(near)) near = az;
    const double k_first = std::ceil((l.az_min - kEps - az) / 360.0);
    const double k_last = std::floor((l.az_max + kEps - az) / 360.0);
    bool found = false;
    double best = 0, best_d = 0;
    for (double k = k_first; k <= k_last; k += 1) {
        const double cand = az + 360.0 * k;
        const double d = std::fabs(cand - near);
        if (!found || d < best_d) {
            found = true;
            best = cand;
            best_d = d;
        }
    }
    if (found) return std::clamp(best, l.az_min, l.az_max);
    // In the gap of a range narrower than 360: wait at the nearer stop.
    const double to_min = std::fabs(diff180(az, l.az_min));
    const double to_max = std::fabs(diff180(az, l.az_max));
    return to_min <= to_max ? l.az_min : l.az_max;
}

PassPlan plan_pass(std::span<const PassSample> track, const RotatorLimits& l, double near_az) {
    PassPlan plan;
    if (track.empty()) return plan;
    if (!std::isfinite(near_az)) near_az = norm360(track.front().az);

    std::vector<PassSample> normal = continuous(track, false);
    double k = 0;
    if (fitting_shift(normal, l, near_az, k)) {
        shift(normal, k);
        plan.mode = PassMode::kNormal;
        plan.reference = std::move(normal);
        return plan;
    }
    // Flipped, every point of the pass must be reachable at 180 - el: a
    // rotator that stops short of 180 cannot follow the low parts flipped
    // (held at its limit it would point up on the wrong side).
    const bool flip_reaches = l.el_max > 90 && std::all_of(track.begin(), track.end(), [&](const PassSample& s) {
        return 180 - std::max(0.0, s.el) <= l.el_max + kEps;
    });
    if (flip_reaches) {
        std::vector<PassSample> flipped = continuous(track, true);
        if (fitting_shift(flipped, l, near_az, k)) {
            shift(flipped, k);
            plan.mode = PassMode::kFlipped;
            plan.reference = std::move(flipped);
            return plan;
        }
    }

    // Nothing fits: the shift with the longest time inside the limits.
    double lo = normal.front().az, hi = lo;
    for (const PassSample& s : normal) {
        lo = std::min(lo, s.az);
        hi = std::max(hi, s.az);
    }
    const double k_first = std::floor((l.az_min - hi) / 360.0);
    const double k_last = std::ceil((l.az_max - lo) / 360.0);
    double best_k = 0, best_in = -1, best_d = 0;
    for (double kk = k_first; kk <= k_last; kk += 1) {
        const double off = 360.0 * kk;
        double in = 0;
        if (normal.size() == 1) {
            in = inside(normal[0].az + off, l) ? 1 : 0;
        } else {
            for (size_t i = 1; i < normal.size(); ++i)
                if (inside(normal[i - 1].az + off, l) && inside(normal[i].az + off, l))
                    in += normal[i].t - normal[i - 1].t;
        }
        const double d = std::fabs(normal.front().az + off - near_az);
        if (in > best_in || (in == best_in && d < best_d)) {
            best_in = in;
            best_k = kk;
            best_d = d;
        }
    }
    shift(normal, best_k);
    plan.mode = PassMode::kSwing;
    plan.reference = std::move(normal);
    return plan;
}

AzEl point_in_pass(const PassPlan& plan, double t, double az, double el, const RotatorLimits& l, double near_az) {
    if (plan.reference.empty()) return {azimuth_in_limits(az, l, near_az), clamp_el(el, l)};
    double a = std::isfinite(az) ? norm360(az) : 0, e = el;
    if (plan.mode == PassMode::kFlipped) {
        a = az + 180;
        e = 180 - el;
    }
    const double r = reference_az(plan.reference, t);
    const double cand = a + 360.0 * std::round((r - a) / 360.0);
    const double out_az = inside(cand, l) ? std::clamp(cand, l.az_min, l.az_max) : azimuth_in_limits(a, l, r);
    return {out_az, clamp_el(e, l)};
}

AzEl point_at_rise(const PassPlan& plan, double rise_az, const RotatorLimits& l, double near_az) {
    if (plan.reference.empty()) return {azimuth_in_limits(rise_az, l, near_az), 0};
    const PassSample& start = plan.reference.front();
    if (plan.mode == PassMode::kFlipped) return {azimuth_in_limits(rise_az + 180, l, start.az), clamp_el(180, l)};
    return {azimuth_in_limits(rise_az, l, start.az), 0};
}

AzEl round_to_command(AzEl p, const RotatorLimits& l) {
    auto r2 = [](double v) { return std::round(v * 100.0) / 100.0; };
    const double az_lo = std::ceil(l.az_min * 100.0 - kEps) / 100.0;
    const double az_hi = std::floor(l.az_max * 100.0 + kEps) / 100.0;
    const double el_hi = std::floor(l.el_max * 100.0 + kEps) / 100.0;
    AzEl out{std::clamp(r2(p.az), az_lo, az_hi), std::clamp(r2(p.el), 0.0, el_hi)};
    if (out.az == 0) out.az = 0;  // no "-0.00"
    if (out.el == 0) out.el = 0;
    return out;
}

namespace {

// Whole Hz; 0 for a value no radio could take (not finite, beyond 1e18).
int64_t hz_or_zero(double f) {
    if (!std::isfinite(f) || std::fabs(f) > 1e18) return 0;
    return std::llround(f);
}

}  // namespace

int64_t doppler_downlink_hz(int64_t base_hz, double range_rate_km_s) {
    return hz_or_zero(double(base_hz) + doppler_shift_hz(double(base_hz), range_rate_km_s));
}

int64_t doppler_uplink_hz(int64_t base_hz, double range_rate_km_s) {
    return hz_or_zero(double(base_hz) - doppler_shift_hz(double(base_hz), range_rate_km_s));
}

}  // namespace zorp::link
