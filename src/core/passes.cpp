#include "core/passes.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "core/sun.h"

namespace zorp {

const char* visibility_name(Visibility v) {
    switch (v) {
        case Visibility::Visible: return "visible";
        case Visibility::Sunlit: return "sunlit";
        case Visibility::Eclipsed: return "eclipsed";
    }
    return "";
}

double pass_sample_step(double n, double e) {
    // A 48th of the period, shortened by how much faster than the mean the
    // satellite moves at perigee; between 10 seconds and 20 minutes.
    if (!(n > 0)) return 1200;
    if (!(e >= 0) || e >= 0.999) e = 0.999;
    const double period_s = 86400.0 / n;
    const double perigee_factor = std::pow(1 - e * e, 1.5) / ((1 + e) * (1 + e));
    return std::clamp(period_s / 48.0 * perigee_factor, 10.0, 1200.0);
}

Visibility visibility_at(const Observer& station, const Vec3& sat, UtcTime t) {
    const JulianDate jd = julian_date(t);
    const SunPosition sun = sun_position(jd);
    const Vec3 sun_fixed = teme_to_earth_fixed(sun.position_km, gmst_iau82(t).angle);
    if (in_earth_shadow(sat, sun_fixed)) return Visibility::Eclipsed;
    return elevation_deg(station, sun_fixed) < -6.0 ? Visibility::Visible : Visibility::Sunlit;
}

namespace {

double dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

constexpr double kRootTolerance = 0.05;  // seconds: rises and sets
constexpr double kPeakTolerance = 0.2;   // seconds: culminations and dips
constexpr double kDeg = 3.14159265358979323846 / 180;

// How far the satellite's direction from the Earth's centre can turn in a
// second: its angular rate at perigee (with a tenth more for the
// perturbations) and the Earth's turn.
double max_turn_rate(double n_rev_day, double e) {
    if (!(e >= 0) || e >= 0.999) e = 0.999;
    const double n = std::max(n_rev_day, 0.0) * 2 * 3.14159265358979323846 / 86400;
    return 1.1 * n * (1 + e) * (1 + e) / std::pow(1 - e * e, 1.5) + 7.3e-5;
}

// A degree of room for what the spherical bounds below leave out (the
// ellipsoid, the station's height, the geodetic vertical).
constexpr double kBoundMargin = kDeg;

constexpr double kMu = 398600.8;  // km^3/s^2, the Earth's gravitational constant

double mean_semi_major_axis_km(double n_rev_day) {
    const double n = n_rev_day * 2 * 3.14159265358979323846 / 86400;
    return std::cbrt(kMu / (n * n));
}

// A bound on the satellite's distance from the Earth's centre: the apogee of
// its mean orbit with room for the perturbations (infinite when the elements
// give no bound).
double radius_bound_km(double n_rev_day, double e) {
    if (!(n_rev_day > 0.05) || !(e >= 0) || e >= 0.9) return HUGE_VAL;
    const double a = mean_semi_major_axis_km(n_rev_day);
    return 1.03 * a * (1 + e) + 20;
}

// How far the radius can stray between two samples a step apart from the
// larger (smaller) of theirs: the orbit's largest radial speed, e sqrt(mu / p),
// for half the step, and 20 km for the perturbations (infinite when the
// elements give no bound).
double radius_room_km(double n_rev_day, double e, double step_s) {
    if (!(n_rev_day > 0.05) || !(e >= 0) || e >= 0.9) return HUGE_VAL;
    const double a = mean_semi_major_axis_km(n_rev_day);
    return 1.1 * e * std::sqrt(kMu / (a * (1 - e * e))) * step_s / 2 + 20;
}

struct Sample {
    bool ok = false;
    Vec3 position;  // km, Earth-fixed
};

// One event of a station's elevation curve (seconds from the window's start).
struct Event {
    enum Kind { Rise, Set, Peak } kind = Rise;
    double t = 0;
    double f = 0;  // for a peak: the sine of its elevation less that of the minimum
};

class Scanner {
public:
    Scanner(const Propagator& model, std::span<const Observer> stations, const PassWindow& w)
        : model_(model), stations_(stations), w_(w),
          h_(pass_sample_step(model.mean_motion_rev_day(), model.eccentricity())),
          sin_min_(std::sin(w.min_elevation_deg * kDeg)),
          min_rad_(w.min_elevation_deg * kDeg),
          turn_per_step_(max_turn_rate(model.mean_motion_rev_day(), model.eccentricity()) * h_),
          radius_cap_(radius_bound_km(model.mean_motion_rev_day(), model.eccentricity())),
          radius_room_per_step_(radius_room_km(model.mean_motion_rev_day(), model.eccentricity(), h_)) {
        for (const Observer& o : stations) {
            const double r = std::sqrt(dot(o.position_km, o.position_km));
            unit_.push_back(Vec3{o.position_km.x / r, o.position_km.y / r, o.position_km.z / r});
            radius_.push_back(r);
            reach_cap_.push_back(reach(radius_.size() - 1, radius_cap_));
        }
    }

    // Grid points k0 - 1 .. k1 are kept in a flat table (the span scanned
    // most), the rest in a map.
    void keep_flat(long k0, long k1) {
        flat_from_ = k0 - 1;
        flat_.assign(size_t(std::max(0L, k1 - k0 + 2)), Sample{});
        flat_done_.assign(flat_.size(), false);
    }

    double step() const { return h_; }
    UtcTime time_of(double seconds) const { return add_seconds(w_.from, seconds); }
    const Observer& station(size_t i) const { return stations_[i]; }

    // The engine's sample.
    //
    // Given:    seconds  from the window's start (the moment is w_.from plus
    //                    them, rounded to the microsecond: a UtcTime).
    // Returned: the satellite's Earth-fixed position, km (no velocity: the
    //           bounds and the refinement need none), or no sample when the
    //           model gives no state (the first such time is kept).
    // Notes:    One propagation through Propagator::fixed_at, the very state
    //           `look` and the link see at that moment; the look angles of a
    //           rise, set or culmination (point) come from the same state by
    //           look_angles, so their bits are `look`'s.
    // Reference: observe.h (locate, teme_to_earth_fixed, look_angles).
    Sample at(double seconds) {
        const FixedState s = model_.fixed_at(time_of(seconds));
        if (s.status != ModelStatus::Ok) {
            if (!failed_ || seconds < failed_at_) {
                failed_ = true;
                failed_at_ = seconds;
                failure_ = s;
            }
            return {};
        }
        return {true, s.earth_fixed.position_km};
    }
    // The grid point k (k h seconds from the window's start), made once.
    const Sample& grid(long k) {
        const long i = k - flat_from_;
        if (i >= 0 && size_t(i) < flat_.size()) {
            if (!flat_done_[size_t(i)]) {
                flat_[size_t(i)] = at(double(k) * h_);
                flat_done_[size_t(i)] = true;
            }
            return flat_[size_t(i)];
        }
        auto it = grid_.find(k);
        if (it != grid_.end()) return it->second;
        return grid_.emplace(k, at(double(k) * h_)).first->second;
    }
    bool failed() const { return failed_; }
    double failed_at() const { return failed_at_; }
    const FixedState& failure() const { return failure_; }

    // The sine of the elevation less that of the minimum.
    double f(size_t st, const Sample& s) const {
        const Observer& o = stations_[st];
        const Vec3 d{s.position.x - o.position_km.x, s.position.y - o.position_km.y,
                     s.position.z - o.position_km.z};
        return dot(d, o.up) / std::sqrt(dot(d, d)) - sin_min_;
    }
    double f_at(size_t st, double t, bool& ok) {
        const Sample s = at(t);
        ok = s.ok;
        return s.ok ? f(st, s) : -2;
    }

    // Where f crosses zero in [a, b] (f(a), f(b) of opposite signs): the
    // Illinois method with a bisection now and then. The time returned lies
    // on the side above the minimum.
    double crossing(size_t st, double a, double fa, double b, double fb) {
        int side = 0;
        for (int i = 0; i < 80 && b - a > kRootTolerance; ++i) {
            double t = fa != fb ? b - fb * (b - a) / (fb - fa) : (a + b) / 2;
            if (!(t > a && t < b) || i % 4 == 3) t = (a + b) / 2;
            bool ok;
            const double ft = f_at(st, t, ok);
            if (!ok) return fa >= 0 ? a : b;
            if ((ft >= 0) == (fb >= 0)) {
                b = t;
                fb = ft;
                if (side == -1) fa /= 2;
                side = -1;
            } else {
                a = t;
                fa = ft;
                if (side == 1) fb /= 2;
                side = 1;
            }
        }
        return fa >= 0 ? a : b;
    }

    // The highest (sign +1) or lowest (-1) point of f in [a, b] around m, a
    // point inside that is higher (lower) than both ends: Brent's method of
    // parabolic steps and golden sections, on the curve itself.
    Event extremum(size_t st, double a, double m, double fm, double b, int sign) {
        constexpr double kGold = 0.3819660112501051;
        double x = m, w = m, v = m;
        double fx = -sign * fm, fw = fx, fv = fx;  // minimised
        double d = 0, e = 0;
        for (int i = 0; i < 100; ++i) {
            const double xm = (a + b) / 2;
            const double tol = kPeakTolerance / 2;
            if (std::fabs(x - xm) <= 2 * tol - (b - a) / 2) break;
            bool golden = true;
            if (std::fabs(e) > tol) {
                double r = (x - w) * (fx - fv), q = (x - v) * (fx - fw), p = (x - v) * q - (x - w) * r;
                q = 2 * (q - r);
                if (q > 0) p = -p;
                q = std::fabs(q);
                const double etemp = e;
                e = d;
                if (std::fabs(p) < std::fabs(q * etemp / 2) && p > q * (a - x) && p < q * (b - x)) {
                    d = p / q;
                    const double u = x + d;
                    if (u - a < 2 * tol || b - u < 2 * tol) d = xm >= x ? tol : -tol;
                    golden = false;
                }
            }
            if (golden) {
                e = (x >= xm ? a : b) - x;
                d = kGold * e;
            }
            const double u = std::fabs(d) >= tol ? x + d : x + (d > 0 ? tol : -tol);
            bool ok;
            const double fu = -sign * f_at(st, u, ok);
            if (!ok) break;
            if (fu <= fx) {
                (u >= x ? a : b) = x;
                v = w;
                fv = fw;
                w = x;
                fw = fx;
                x = u;
                fx = fu;
            } else {
                (u < x ? a : b) = u;
                if (fu <= fw || w == x) {
                    v = w;
                    fv = fw;
                    w = u;
                    fw = fu;
                } else if (fu <= fv || v == x || v == w) {
                    v = u;
                    fv = fu;
                }
            }
        }
        return {Event::Peak, x, -sign * fx};
    }

    // The angle at the Earth's centre between the station and the satellite.
    double central_angle(size_t st, const Sample& s) const {
        const double r = std::sqrt(dot(s.position, s.position));
        return std::acos(std::clamp(dot(s.position, unit_[st]) / r, -1.0, 1.0));
    }
    // The largest central angle at which a satellite at radius r stands at
    // the minimum elevation (a spherical Earth of the station's radius).
    double reach(size_t st, double r) const {
        const double c = radius_[st] * std::cos(min_rad_) / r;
        if (c >= 1) return 0;
        return std::acos(c) - min_rad_;
    }
    static double radius_of(const Sample& s) { return std::sqrt(dot(s.position, s.position)); }
    // How many grid steps the satellite of this sample needs at least to
    // come within the station's reach (its elevation stays below the minimum
    // that long, before and after the sample).
    long steps_out_of_reach(size_t st, const Sample& s) const {
        if (!(turn_per_step_ > 0)) return 0;
        const double r = radius_of(s);
        // (A satellite beyond the bound: the reach of one infinitely far.)
        const double cap = 1.05 * r > radius_cap_ ? reach(st, HUGE_VAL) : reach_cap_[st];
        const double room = central_angle(st, s) - cap - kBoundMargin;
        if (!(room > turn_per_step_)) return 0;
        return long(std::min(room / turn_per_step_, 1e6));
    }
    // Between samples `steps` grid steps apart, both below the minimum: can
    // the satellite reach it in between?
    // (Between the samples the radius strays from theirs by at most the
    // orbit's radial speed for half the time, with room for the perturbations.)
    bool could_rise_between(size_t st, const Sample& a, const Sample& b, int steps) const {
        const double closest = (central_angle(st, a) + central_angle(st, b) - steps * turn_per_step_) / 2;
        const double r = std::max(radius_of(a), radius_of(b));
        return closest <= reach(st, std::min(1.05 * r, r + steps * radius_room_per_step_)) + kBoundMargin;
    }
    // Both above: can it go below the minimum in between?
    bool could_dip_between(size_t st, const Sample& a, const Sample& b, int steps) const {
        const double farthest = (central_angle(st, a) + central_angle(st, b) + steps * turn_per_step_) / 2;
        const double r = std::min(radius_of(a), radius_of(b));
        return farthest >= reach(st, std::max(r / 1.05, r - steps * radius_room_per_step_)) - kBoundMargin;
    }

    PassPoint point(size_t st, double seconds) {
        const FixedState s = model_.fixed_at(time_of(seconds));
        PassPoint p;
        p.time = time_of(seconds);
        if (s.status == ModelStatus::Ok) {
            const Topocentric look = look_angles(stations_[st], s.earth_fixed);
            p.azimuth_deg = look.azimuth_deg;
            p.elevation_deg = look.elevation_deg;
        }
        return p;
    }
    Vec3 position(double seconds) {
        const Sample s = at(seconds);
        return s.position;
    }

    // The events of a station's curve whose grid triples are centred on the
    // points k0 .. k1 - 1 and whose intervals are [k, k + 1] for k in k0 .. k1 - 1.
    // Returns false when the model stopped in that span.
    bool events(size_t st, long k0, long k1, std::vector<Event>& out) {
        for (long k = k0; k < k1; ++k) {
            const Sample& s0 = grid(k);
            if (!s0.ok) return false;
            // Out of the station's reach: it cannot see the satellite for as
            // many steps as the satellite needs to come within reach, before
            // and after this sample, so the triples about the next of them
            // hold no event.
            const long skip = steps_out_of_reach(st, s0);
            if (skip >= 1) {
                k += skip - 1;
                continue;
            }
            const Sample& sp = grid(k - 1);
            const Sample& s1 = grid(k + 1);
            if (!s1.ok) return false;
            const double f0 = f(st, s0), f1 = f(st, s1);
            const double t0 = double(k) * h_, t1 = double(k + 1) * h_;
            // A crossing between two samples.
            if (f0 < 0 && f1 >= 0) out.push_back({Event::Rise, crossing(st, t0, f0, t1, f1)});
            if (f0 >= 0 && f1 < 0) out.push_back({Event::Set, crossing(st, t0, f0, t1, f1)});
            if (!sp.ok) continue;
            // An extremum about sample k.
            const double fp = f(st, sp), tp = double(k - 1) * h_;
            if (f0 >= fp && f0 >= f1 && (f0 > fp || f0 > f1)) {
                if (f0 < 0 && fp < 0 && f1 < 0) {
                    // All below: a pass between the samples, maybe.
                    if (!could_rise_between(st, sp, s0, 1) && !could_rise_between(st, s0, s1, 1)) continue;
                    const Event top = extremum(st, tp, t0, f0, t1, +1);
                    if (top.f < 0) continue;
                    out.push_back({Event::Rise, crossing(st, tp, fp, top.t, top.f)});
                    out.push_back(top);
                    out.push_back({Event::Set, crossing(st, top.t, top.f, t1, f1)});
                } else {
                    const Event top = extremum(st, tp, t0, f0, t1, +1);
                    if (top.f >= 0) out.push_back(top);
                }
            } else if (f0 <= fp && f0 <= f1 && (f0 < fp || f0 < f1) && f0 >= 0 && fp >= 0 && f1 >= 0) {
                // All above: a dip below the minimum between them, maybe.
                if (!could_dip_between(st, sp, s0, 1) && !could_dip_between(st, s0, s1, 1)) continue;
                const Event low = extremum(st, tp, t0, f0, t1, -1);
                if (low.f >= 0) continue;
                out.push_back({Event::Set, crossing(st, tp, fp, low.t, low.f)});
                out.push_back({Event::Rise, crossing(st, low.t, low.f, t1, f1)});
            }
        }
        return true;
    }

private:
    const Propagator& model_;
    std::span<const Observer> stations_;
    const PassWindow& w_;
    const double h_;
    const double sin_min_;
    const double min_rad_;
    const double turn_per_step_;  // rad
    const double radius_cap_;     // km
    const double radius_room_per_step_;  // km
    std::vector<Vec3> unit_;      // the stations' directions from the Earth's centre
    std::vector<double> radius_;  // and their distances, km
    std::vector<double> reach_cap_;  // each station's reach for a satellite at radius_cap_
    std::vector<Sample> flat_;
    std::vector<bool> flat_done_;
    long flat_from_ = 0;
    std::map<long, Sample> grid_;
    bool failed_ = false;
    double failed_at_ = 0;
    FixedState failure_;
};

void sort_events(std::vector<Event>& ev) {
    std::stable_sort(ev.begin(), ev.end(), [](const Event& a, const Event& b) { return a.t < b.t; });
}

}  // namespace

SatellitePasses find_passes(const Propagator& model, std::span<const Observer> stations,
                            const PassWindow& w, UtcTime chunk_from, UtcTime chunk_to) {
    SatellitePasses out;
    Scanner sc(model, stations, w);
    const double h = sc.step();
    const double c0 = seconds_between(w.from, chunk_from), c1 = seconds_between(w.from, chunk_to);
    const double window_end = seconds_between(w.from, w.to);
    const bool first_chunk = chunk_from == w.from;
    const long k_first = long(std::floor(c0 / h));
    const long k_last = long(std::ceil(std::min(c1, window_end) / h));
    const long k_limit = long(std::ceil((window_end + w.search_beyond_s) / h));  // sets are looked for up to here
    const long k_back = long(std::floor(-w.search_beyond_s / h));            // rises back to here
    const long day_steps = std::max(1L, long(86400 / h));
    sc.keep_flat(k_first, k_last);
    // The chunk's grid, up to the model's first failure: the time a failing
    // satellite is left out from does not depend on which samples the
    // stations look at.
    for (long k = k_first - 1; k <= k_last; ++k)
        if (!sc.grid(k).ok) break;

    for (size_t st = 0; st < stations.size(); ++st) {
        std::vector<Event> ev;
        bool stopped = !sc.events(st, k_first, k_last, ev);
        // Follow what is still up at the end of the chunk to its set.
        long k = k_last;
        while (!stopped && k < k_limit) {
            // Up when the last crossing was a rise, or when there was none and the end is up.
            bool up = false;
            bool any_crossing = false;
            for (const Event& e : ev)
                if (e.kind != Event::Peak) {
                    up = e.kind == Event::Rise;
                    any_crossing = true;
                }
            if (!any_crossing) {
                bool ok;
                up = sc.f_at(st, double(k) * h, ok) >= 0 && ok;
            }
            if (!up) break;
            const long next = std::min(k + day_steps, k_limit);
            stopped = !sc.events(st, k, next, ev);
            k = next;
        }
        sort_events(ev);

        // Up at the window's start: the pass in progress, its rise looked for before.
        bool open = false;  // a pass is being built from a rise (or from before the searched span)
        bool has_aos = false;
        double aos_t = 0;
        if (first_chunk) {
            bool ok;
            const double f0 = sc.f_at(st, 0, ok);
            if (ok && f0 >= 0) {
                // A rise just before the window lies in the interval [-1, 0] or comes
                // from the triple about 0: the events from the grid before.
                long kb = 0;
                while (kb > k_back) {
                    const long from_k = std::max(kb - day_steps, k_back);
                    std::vector<Event> part;
                    const bool ok_part = sc.events(st, from_k, kb, part);
                    sort_events(part);
                    bool found = false;
                    for (auto it = part.rbegin(); it != part.rend(); ++it) {
                        if (it->t > 0) continue;
                        if (it->kind == Event::Rise) {
                            has_aos = true;
                            aos_t = it->t;
                            found = true;
                            break;
                        }
                        if (it->kind == Event::Set) break;  // cannot be: up at 0 after a set needs a rise
                    }
                    if (found || !ok_part) break;
                    kb = from_k;
                }
                open = true;
                // Peaks of the pass before the window count (a known rise).
                if (has_aos) {
                    std::vector<Event> before;
                    sc.events(st, long(std::floor(aos_t / h)), 0, before);
                    for (const Event& e : before)
                        if (e.kind == Event::Peak && e.t >= aos_t && e.t < 0) ev.push_back(e);
                    sort_events(ev);
                }
            }
        }

        // The passes, from the events in time order.
        double best_t = 0, best_f = -3;
        bool any_peak = false;
        bool in_progress = open;  // the pass in progress at the window's start
        const auto finish = [&](bool has_los, double los_t) {
            Pass p;
            p.station = int(st);
            p.has_aos = has_aos;
            if (has_aos) p.aos = sc.point(st, aos_t);
            p.has_los = has_los;
            if (has_los) p.los = sc.point(st, los_t);
            double max_t = best_t;
            if (!any_peak) {
                // No culmination found between (a pass cut by the searched span): the higher end.
                const double lo = has_aos ? aos_t : 0, hi = has_los ? los_t : window_end;
                max_t = sc.point(st, lo).elevation_deg >= sc.point(st, hi).elevation_deg ? lo : hi;
            }
            p.max = sc.point(st, max_t);
            const Vec3 pos = sc.position(max_t);
            p.visibility = visibility_at(sc.station(st), pos, p.max.time);
            out.passes.push_back(p);
        };
        const bool never_rose_in_span = in_progress && !has_aos;
        for (const Event& e : ev) {
            if (e.kind == Event::Rise) {
                if (open) continue;  // a rise while up (cannot be)
                if (e.t < c0 || e.t >= c1 || e.t >= window_end) {
                    // Not this chunk's pass: skip it to its set.
                    open = false;
                    continue;
                }
                open = true;
                in_progress = false;
                has_aos = true;
                aos_t = e.t;
                any_peak = false;
                best_f = -3;
            } else if (e.kind == Event::Peak) {
                if (!open) continue;
                // For a satellite up all the searched span, only the window's peaks count.
                if (never_rose_in_span && in_progress && (e.t < 0 || e.t > window_end)) continue;
                if (!any_peak || e.f > best_f) {
                    any_peak = true;
                    best_f = e.f;
                    best_t = e.t;
                }
            } else {
                if (!open) continue;
                finish(true, e.t);
                open = false;
                in_progress = false;
            }
        }
        if (open) {
            if (never_rose_in_span && in_progress) {
                // Up all the time: the window's ends count as highest points too.
                for (const double t : {0.0, window_end}) {
                    bool ok;
                    const double f = sc.f_at(st, t, ok);
                    if (ok && (!any_peak || f > best_f)) {
                        any_peak = true;
                        best_f = f;
                        best_t = t;
                    }
                }
            }
            finish(false, 0);
        }
    }
    if (sc.failed()) {
        out.failed = sc.failure().status;
        out.reason = sc.failure().reason;
        out.failed_at = sc.time_of(sc.failed_at());
    }
    return out;
}

}  // namespace zorp
