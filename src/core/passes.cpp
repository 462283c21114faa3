#include "core/passes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <utility>

#include "core/pi.h"
#include "core/sun.h"
#include "core/wgs72.h"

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
    // A 24th (48th) of the period, shortened by how much faster than the
    // mean the satellite moves at perigee; between 10 seconds and 20 minutes.
    if (!(n > 0)) return 1200;
    if (!(e >= 0) || e >= 0.999) e = 0.999;
    const double period_s = 86400.0 / n;
    const double perigee_factor = std::pow(1 - e * e, 1.5) / ((1 + e) * (1 + e));
    // (Near the Earth a 24th: the quintic through the samples stays within
    // metres of the model there; the slow, flat culminations of the high
    // orbits need the finer grid.)
    const double parts = period_s < 225 * 60 ? 24.0 : 48.0;
    return std::clamp(period_s / parts * perigee_factor, 10.0, 1200.0);
}

double pass_search_reach(double n) {
    constexpr double kDay = 86400, kSiderealRevDay = 1.00273790935;
    if (!(n > 0)) return 30 * kDay;
    const double period = kDay / n;
    const double apart = std::fabs(n - kSiderealRevDay);
    const double ground = apart > 1e-9 ? kDay / apart : HUGE_VAL;
    return std::clamp(2 * std::max(period, ground), kDay, 30 * kDay);
}

namespace {
// The same with the Sun's position (TEME, km) given.
Visibility visibility_with(const Observer& station, const Vec3& sat, UtcTime t, const Vec3& sun_km) {
    const Vec3 sun_fixed = teme_to_earth_fixed(sun_km, gmst_iau82(t).angle);
    if (in_earth_shadow(sat, sun_fixed)) return Visibility::Eclipsed;
    return elevation_deg(station, sun_fixed) < -6.0 ? Visibility::Visible : Visibility::Sunlit;
}
}  // namespace

Visibility visibility_at(const Observer& station, const Vec3& sat, UtcTime t) {
    return visibility_with(station, sat, t, sun_position(julian_date(t)).position_km);
}

namespace {

double dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

constexpr double kRootTolerance = 0.05;  // seconds: rises and sets
// Seconds: a root on the curve through the samples (its side above is
// then within a tenth of a millisecond of the model's root, mostly).
constexpr double kCurveRootTolerance = 1e-4;
// Seconds either side of a root found on the curve at which the model is
// asked: the curve is a millisecond or so from the model there.
constexpr double kCheckHalfWidth = 0.05;
constexpr double kPeakTolerance = 0.02;  // seconds: culminations and dips (on the curve)
constexpr double kModelPeakTolerance = 0.2;  // seconds: culminations on the model
// Seconds: the longest Newton step taken towards a rise or a set (the
// curve's root is rarely more than a few milliseconds from the model's).
constexpr double kNewtonReach = 2.0;
// Seconds: a culmination is taken where the secant on the model's rates
// would move it less than this.
constexpr double kPeakStep = 0.01;
// Seconds: a culmination is the curve's own top where the first step from
// it would move it less than this.
constexpr double kPeakFirstStep = 1e-3;
constexpr double kDeg = rad_per_deg;

// A sign change of a function: f(a) and f(b) of opposite signs (or one zero).
struct Bracket {
    double a, fa, b, fb;
};

// Narrows a bracket of a sign change by the Illinois method.
// Given: the bracket, a tolerance (the width at which to stop) and the
//   function, value(t, ok), whose ok says whether it could be evaluated.
// Returned: true with the bracket narrowed to at most the tolerance (or
//   after 80 steps); false where the function failed, with the bracket as
//   it stood before that step. Either end keeps its side of zero; the
//   values kept at an end may have been halved.
// References: Dowell and Jarratt, "A modified regula falsi method for
//   computing the root of an equation", BIT 11 (1971) 168-174. Every fourth
//   step (and any that would leave the bracket) bisects it.
template <class Value>
bool illinois(Bracket& br, double tolerance, Value&& value) {
    auto& [a, fa, b, fb] = br;
    int side = 0;
    for (int i = 0; i < 80 && b - a > tolerance; ++i) {
        double t = fa != fb ? b - fb * (b - a) / (fb - fa) : (a + b) / 2;
        if (!(t > a && t < b) || i % 4 == 3) t = (a + b) / 2;
        bool ok;
        const double ft = value(t, ok);
        if (!ok) return false;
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
    return true;
}

// The lowest point of a function in [a, b], from a point inside that is
// lower than both ends.
// Given: the interval, that point x and its value fx, a tolerance and the
//   function, value(t, ok), whose ok says whether it could be evaluated.
// Returned: the lowest point found and its value, within the tolerance
//   (or where the function failed, the lowest before).
// References: R. P. Brent, "Algorithms for Minimization without
//   Derivatives" (Prentice-Hall, 1973), chapter 5: parabolic steps through
//   the three lowest points, golden sections where they would not shrink
//   the interval enough.
template <class Value>
std::pair<double, double> brent_minimum(double a, double b, double x, double fx, double tol, Value&& value) {
    constexpr double kGold = 0.3819660112501051;
    double w = x, v = x;
    double fw = fx, fv = fx;
    double d = 0, e = 0;
    for (int i = 0; i < 100; ++i) {
        const double xm = (a + b) / 2;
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
        const double fu = value(u, ok);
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
    return {x, fx};
}

// Where Newton steps on a function's zero lead, kept inside a bracket of it.
// Given: the bracket [a, b], a first point t inside it, and the function,
//   step(t, ok) -> {whether t lies on a's side of the zero, the point the
//   Newton step from t goes to} (ok false where it could not be evaluated).
// Returned: false where the function failed; else true with the bracket
//   narrowed and t where the steps end: the point of a step under a
//   microsecond, or the bracket's middle once it is a microsecond wide
//   (after at most 60 steps). A step that would leave the bracket bisects
//   it instead, so the steps cannot wander off.
// References: W. H. Press et al., "Numerical Recipes" (3rd ed., 2007),
//   section 9.4, Newton-Raphson with bisection as its safeguard.
struct NewtonStep {
    bool a_side = false;
    double next = 0;
};
template <class Step>
bool newton_in_bracket(double& a, double& b, double& t, Step&& step) {
    for (int i = 0; i < 60; ++i) {
        bool ok;
        const NewtonStep n = step(t, ok);
        if (!ok) return false;
        (n.a_side ? a : b) = t;
        if (std::fabs(n.next - t) <= 1e-6 && n.next >= a && n.next <= b) {
            t = n.next;
            return true;
        }
        if (!(n.next > a && n.next < b)) {
            t = (a + b) / 2;
            if (b - a <= 1e-6) return true;
            continue;
        }
        t = n.next;
    }
    return true;
}

// How far the satellite's direction from the Earth's centre can turn in a
// second: its angular rate at perigee (with a tenth more for the
// perturbations) and the Earth's turn.
double max_turn_rate(double n_rev_day, double e) {
    if (!(e >= 0) || e >= 0.999) e = 0.999;
    const double n = std::max(n_rev_day, 0.0) * 2 * pi / 86400;
    return 1.1 * n * (1 + e) * (1 + e) / std::pow(1 - e * e, 1.5) + 7.3e-5;
}

// A degree of room for what the spherical bounds below leave out (the
// ellipsoid, the station's height, the geodetic vertical).
constexpr double kBoundMargin = kDeg;

constexpr double kMu = wgs72::mu_km3_s2;

double mean_semi_major_axis_km(double n_rev_day) {
    const double n = n_rev_day * 2 * pi / 86400;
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
    Vec3 position;      // km, Earth-fixed
    Vec3 velocity;      // km/s, in the turning frame
    Vec3 acceleration;  // km/s^2, in the turning frame (gravity_in_turning_frame)
};

// The acceleration of a satellite in the Earth-fixed (turning) frame.
//
// Given:    p, v  Earth-fixed position (km) and velocity in the turning
//                 frame (km/s).
// Returned: km/s^2: the Earth's attraction with its J2 term (WGS-72, the
//           model's constants) and the frame's Coriolis and centrifugal
//           terms, -2 w x v - w x (w x p), w the Earth's turn about z.
// Notes:    For the interpolation between the grid's samples only: the
//           model's own curve differs from this force's by the higher
//           zonal terms, the drag and the Moon and Sun (some 1e-8 km/s^2
//           near the Earth), which moves the quintic through two samples a
//           step apart by centimetres.
// Reference: Vallado, "Fundamentals of Astrodynamics and Applications",
//           4th ed., sections 8.6 (the J2 acceleration) and 3.7 (the
//           turning frame).
Vec3 gravity_in_turning_frame(const Vec3& p, const Vec3& v) {
    constexpr double mu = wgs72::mu_km3_s2, re = wgs72::radius_km, w = kEarthRotationRadS;
    const double r2 = p.x * p.x + p.y * p.y + p.z * p.z;
    const double r = std::sqrt(r2);
    const double k = 1.5 * wgs72::j2 * re * re / r2, z2 = p.z * p.z / r2;
    const double g = -mu / (r2 * r);
    const double side = g * (1 + k * (1 - 5 * z2)), up = g * (1 + k * (3 - 5 * z2));
    return {side * p.x + w * w * p.x + 2 * w * v.y, side * p.y + w * w * p.y - 2 * w * v.x, up * p.z};
}

// The quintic (Hermite) through two samples dt seconds apart with their
// velocities and accelerations: within centimetres to metres of the model
// for a grid step (the curve's sixth derivative times dt^6 / 46080, and
// the accelerations' and velocities' departure from the model's own
// curve). Its coefficients in powers of the fraction u of the way, per
// axis, made once for a span of the grid.
struct Quintic {
    double c[3][6];  // x, y, z: u^0 .. u^5
    double dt = 1;
};
Quintic quintic_of(const Sample& a, const Sample& b, double dt) {
    Quintic q;
    q.dt = dt;
    const double dt2 = dt * dt;
    const auto axis = [&](int i, double Vec3::*m) {
        const double p0 = a.position.*m, p1 = b.position.*m, d = p1 - p0;
        const double v0 = a.velocity.*m * dt, v1 = b.velocity.*m * dt;
        const double a0 = a.acceleration.*m * dt2, a1 = b.acceleration.*m * dt2;
        double* c = q.c[i];
        c[0] = p0;
        c[1] = v0;
        c[2] = 0.5 * a0;
        c[3] = 10 * d - 6 * v0 - 4 * v1 - 1.5 * a0 + 0.5 * a1;
        c[4] = -15 * d + 8 * v0 + 7 * v1 + 1.5 * a0 - a1;
        c[5] = 6 * d - 3 * v0 - 3 * v1 - 0.5 * a0 + 0.5 * a1;
    };
    axis(0, &Vec3::x);
    axis(1, &Vec3::y);
    axis(2, &Vec3::z);
    return q;
}
// How many of a curve's derivatives a value needs: its position alone (the
// values of the curves), the velocity too (their rates), the acceleration
// too (the slope of the rate, for a culmination).
enum Derivatives { PositionOnly, WithVelocity, WithAcceleration };
// The quintic at the fraction u of its span (Horner's rule); the
// derivatives not asked for are left zero.
Sample quintic_at(const Quintic& q, double u, Derivatives d = WithVelocity) {
    const auto value = [&](const double* c) {
        return c[0] + u * (c[1] + u * (c[2] + u * (c[3] + u * (c[4] + u * c[5]))));
    };
    const auto rate = [&](const double* c) {
        return (c[1] + u * (2 * c[2] + u * (3 * c[3] + u * (4 * c[4] + u * 5 * c[5])))) / q.dt;
    };
    const auto acceleration = [&](const double* c) {
        return (2 * c[2] + u * (6 * c[3] + u * (12 * c[4] + u * 20 * c[5]))) / (q.dt * q.dt);
    };
    Sample s;
    s.ok = true;
    s.position = {value(q.c[0]), value(q.c[1]), value(q.c[2])};
    if (d >= WithVelocity) s.velocity = {rate(q.c[0]), rate(q.c[1]), rate(q.c[2])};
    if (d >= WithAcceleration) s.acceleration = {acceleration(q.c[0]), acceleration(q.c[1]), acceleration(q.c[2])};
    return s;
}

// One event of a station's elevation curve (seconds from the window's start).
struct Event {
    enum Kind { Rise, Set, Peak };
    Event() = default;
    Event(Kind k, double at, double value = 0) : kind(k), t(at), f(value) {}
    Kind kind = Rise;
    double t = 0;
    double f = 0;  // for a peak: the sine of its elevation less that of the minimum
    // The model's state at t, when it was made while the event was found
    // (the pass's points then come from it, with no further propagation).
    bool has_state = false;
    FixedState state;
};

// The cosines of the central angles from which a satellite needs at
// least m steps to come within the reach `cap` (m = 1, 2, ..: the reach,
// the margin and m steps' turn), as far as they stay below half a turn
// or the table ends; each made when a sample first needs it.
constexpr int kSkipTable = 32;
struct SkipTable {
    double cos[kSkipTable];
    int made = 0;             // entries made
    int end = kSkipTable;     // entries there are (known once one reaches half a turn)
    double cap = -1;          // -1: not begun
};
struct PerStation {
    Vec3 unit;           // the direction from the Earth's centre
    double radius = 0;   // km
    const HorizonMask* mask = nullptr;  // when it rises above the minimum somewhere
    int sub = 1;         // points an interval of the grid (sub-samples for a mask)
    double floor_deg = 0, sin_min = 0;
    double low_rad = 0, high_rad = 0;  // the lowest and highest minimum all round
    bool reach_made = false;  // reach_cap (see reaches)
    double reach_cap = 0;  // the reach for a satellite at radius_cap_
    bool skips_made = false;  // the station's entry of the skip tables is begun
};
// A station's skip tables for a satellite within the radius bound and
// beyond it (kept apart from the rest, which every search makes for every
// station: the tables only for the stations that use them).
struct SkipTables {
    SkipTable near, far;
};
// The bounds that choose the samples a station's scan looks at (made for
// the lowest station with the lowest minimum, so they hold for all): the
// cosines of the central angles within which a sample is near (the reach,
// the margin and a step's turn), and the cosine and sine of the sum of the
// central angles of two samples a step apart beyond which the satellite
// stays out of reach between them (twice the reach and the margin, and a
// step's turn), for a satellite within the radius bound and beyond it.
struct NearBounds {
    double cos_near = -1, cos_near_far = -1;
    double cos_span = -1, sin_span = 0, cos_span_far = -1, sin_span_far = 0;
    bool span_all = false, span_all_far = false;  // the sum reaches half a turn: every step is near
};
// The stations in cells on the sphere (by the direction from the Earth's
// centre: bands of 30 degrees of latitude, sectors of 30 degrees of
// longitude), each cell with its centre and the largest angle from there to
// its stations, so that a sample tests a cell's cap first and only the
// stations of the cells in reach.
struct StationCells {
    struct Cell {
        Vec3 centre;
        double radius = 0, cos_radius = 1, sin_radius = 0;  // rad
        uint32_t first = 0, count = 0;  // in `members`
    };
    std::vector<Vec3> positions;  // the stations' positions the cells were made for
    std::vector<Cell> cells;
    std::vector<uint32_t> members;

    static constexpr int kBands = 6, kSectors = 12;
    static constexpr double kCellRad = 30 * kDeg;
    // Made again only when the stations differ from the last call's.
    void make(std::span<const Observer> stations, const std::vector<PerStation>& per) {
        bool same = positions.size() == stations.size();
        for (size_t i = 0; same && i < stations.size(); ++i) {
            const Vec3& a = positions[i];
            const Vec3& b = stations[i].position_km;
            same = a.x == b.x && a.y == b.y && a.z == b.z;
        }
        if (same) return;
        positions.clear();
        for (const Observer& o : stations) positions.push_back(o.position_km);
        std::vector<std::vector<uint32_t>> by_cell(size_t(kBands * kSectors));
        for (size_t st = 0; st < per.size(); ++st) {
            const Vec3& u = per[st].unit;
            const double lat = std::asin(std::clamp(u.z, -1.0, 1.0)), lon = std::atan2(u.y, u.x);
            const int band = std::clamp(int(std::floor((lat + pi / 2) / kCellRad)), 0, kBands - 1);
            const int sector = std::clamp(int(std::floor((lon + pi) / kCellRad)), 0, kSectors - 1);
            by_cell[size_t(band * kSectors + sector)].push_back(uint32_t(st));
        }
        cells.clear();
        members.clear();
        for (const std::vector<uint32_t>& in : by_cell) {
            if (in.empty()) continue;
            Cell c;
            Vec3 sum{0, 0, 0};
            for (const uint32_t st : in) sum = Vec3{sum.x + per[st].unit.x, sum.y + per[st].unit.y, sum.z + per[st].unit.z};
            const double n = std::sqrt(dot(sum, sum));
            c.centre = n > 0 ? Vec3{sum.x / n, sum.y / n, sum.z / n} : per[in.front()].unit;
            double radius = 0;
            for (const uint32_t st : in)
                radius = std::max(radius, std::acos(std::clamp(dot(c.centre, per[st].unit), -1.0, 1.0)));
            radius += 1e-6;  // (room for the rounding)
            c.radius = radius;
            c.cos_radius = std::cos(radius);
            c.sin_radius = std::sin(radius);
            c.first = uint32_t(members.size());
            c.count = uint32_t(in.size());
            members.insert(members.end(), in.begin(), in.end());
            cells.push_back(c);
        }
    }
};
// The Sun's position (TEME, km) for the passes' visibility: sun_position at
// whole hours, kept, and a straight line between them.
//
// Given:    t, a moment.
// Returned: the Sun's geocentric position, km.
// Notes:    The line strays from the Sun's path by at most an eighth of
//           the hour squared times the Sun's apparent acceleration (some
//           10 km at 1.5e8 km: 4e-6 degrees), far inside the formulae's
//           0.01 degrees; the shadow's and twilight's edges move by
//           microseconds of a pass.
// Reference: sun.h (sun_position).
class SunLine {
public:
    Vec3 at(UtcTime t) {
        const int64_t us = micros_of(t);
        const int64_t hour = us >= 0 ? us / kHour : -((-us + kHour - 1) / kHour);
        const Vec3& a = node(hour);
        const Vec3& b = node(hour + 1);
        const double u = double(us - hour * kHour) / double(kHour);
        return {a.x + (b.x - a.x) * u, a.y + (b.y - a.y) * u, a.z + (b.z - a.z) * u};
    }

private:
    struct Node {
        int64_t hour = INT64_MIN;
        Vec3 position;
    };
    const Vec3& node(int64_t hour) {
        Node& n = nodes_[size_t(hour & (kNodes - 1))];
        if (n.hour != hour) {
            n.hour = hour;
            n.position = sun_position(julian_date(utc_from_micros(hour * kHour))).position_km;
        }
        return n.position;
    }
    static constexpr int64_t kHour = int64_t(3600) * 1000000;  // microseconds
    static constexpr int64_t kNodes = 64;  // (a chunk of a day and the passes followed out of it)
    Node nodes_[kNodes];
};
}  // namespace

struct PassScratch::Buffers {
    SunLine sun;
    std::vector<PerStation> stations;
    std::vector<SkipTables> skips;
    std::vector<uint8_t> any_near;
    std::vector<Sample> flat;
    std::vector<bool> flat_done;
    std::vector<uint8_t> near;
    StationCells cells;
    // The flat table's samples for the near flags: their directions, the
    // cosine bound of each and the samples a cell's cap reaches.
    std::vector<double> dir_x, dir_y, dir_z, bound;
    std::vector<uint8_t> far;
    std::vector<uint32_t> in_cell;
    std::vector<UtcTime> times;
    std::vector<FixedState> states;
    std::vector<Event> events, part, before;
};

PassScratch::PassScratch() : b_(std::make_unique<Buffers>()) {}
PassScratch::~PassScratch() = default;
PassScratch::PassScratch(PassScratch&&) noexcept = default;
PassScratch& PassScratch::operator=(PassScratch&&) noexcept = default;

namespace {

class Scanner {
public:
    Scanner(const Propagator& model, std::span<const Observer> stations, const PassWindow& w,
            PassScratch::Buffers& room)
        : model_(model), stations_(stations), w_(w), room_(room), st_(room.stations), flat_(room.flat),
          flat_done_(room.flat_done), near_(room.near),
          h_(pass_sample_step(model.mean_motion_rev_day(), model.eccentricity())),
          turn_per_step_(max_turn_rate(model.mean_motion_rev_day(), model.eccentricity()) * h_),
          radius_cap_(radius_bound_km(model.mean_motion_rev_day(), model.eccentricity())),
          radius_room_per_step_(radius_room_km(model.mean_motion_rev_day(), model.eccentricity(), h_)),
          near_earth_(model.mean_motion_rev_day() > 1440.0 / 225.0) {
        // Sub-samples for a masked station: the satellite's direction from the
        // Earth's centre turns at most half a degree from one to the next.
        const int sub = int(std::clamp(std::ceil(turn_per_step_ / (0.5 * kDeg)), 2.0, 64.0));
        st_.clear();
        room_.skips.resize(stations.size());
        const double sin_min_elevation = std::sin(w.min_elevation_deg * kDeg);
        for (size_t i = 0; i < stations.size(); ++i) {
            const Observer& o = stations[i];
            const double r = std::sqrt(dot(o.position_km, o.position_km));
            PerStation p;
            p.unit = Vec3{o.position_km.x / r, o.position_km.y / r, o.position_km.z / r};
            p.radius = r;
            const HorizonMask* m = i < w.masks.size() && !w.masks[i].empty() ? &w.masks[i] : nullptr;
            double floor = w.min_elevation_deg;
            if (m && m->lowest_deg() == m->highest_deg()) {
                // The same all round: a minimum elevation.
                floor = std::max(floor, m->lowest_deg());
                m = nullptr;
            }
            if (m && m->highest_deg() > floor) {
                p.mask = m;
                p.sub = sub;
            }
            const double low = p.mask ? std::max(floor, m->lowest_deg()) : floor;
            const double high = p.mask ? std::max(floor, m->highest_deg()) : floor;
            p.low_rad = low * kDeg;
            p.high_rad = high * kDeg;
            p.sin_min = floor == w.min_elevation_deg ? sin_min_elevation : std::sin(floor * kDeg);
            p.floor_deg = floor;
            st_.push_back(p);
            lowest_radius_ = std::min(lowest_radius_, r);
            lowest_low_rad_ = std::min(lowest_low_rad_, p.low_rad);
        }
    }

    // A station's reaches for this satellite (made at the first use: with
    // many stations most are never near the satellite in a chunk).
    auto& reaches(size_t st) {
        PerStation& q = st_[st];
        if (q.reach_made) return q;
        q.reach_made = true;
        q.reach_cap = reach(st, radius_cap_, q.low_rad);
        return q;
    }
    SkipTables& skip_tables(size_t st) {
        PerStation& q = st_[st];
        SkipTables& t = room_.skips[st];
        if (!q.skips_made) {
            q.skips_made = true;
            t = SkipTables{};
        }
        return t;
    }
    // The near bounds of all stations: those of one as low as the lowest
    // with the lowest minimum (the reach grows as both shrink).
    NearBounds near_bounds() const {
        NearBounds b;
        const auto cos_of = [&](double angle) { return angle >= pi ? -1.0 : std::cos(angle); };
        const double cap = reach_from(lowest_radius_, radius_cap_, lowest_low_rad_);
        const double cap_far = reach_from(lowest_radius_, HUGE_VAL, lowest_low_rad_);
        b.cos_near = cos_of(cap + kBoundMargin + turn_per_step_);
        b.cos_near_far = cos_of(cap_far + kBoundMargin + turn_per_step_);
        const double span = 2 * (cap + kBoundMargin) + turn_per_step_;
        const double span_far = 2 * (cap_far + kBoundMargin) + turn_per_step_;
        b.span_all = span >= pi;
        b.span_all_far = span_far >= pi;
        b.cos_span = std::cos(span);
        b.sin_span = std::sin(span);
        b.cos_span_far = std::cos(span_far);
        b.sin_span_far = std::sin(span_far);
        return b;
    }
    // Whether the scan of a station may be left out: its samples are known
    // and none is near (the satellite stays out of its reach throughout).
    bool quiet(size_t st) const { return !near_.empty() && !room_.any_near[st]; }

    // How many entries of the table the satellite at cosine c (times the
    // radius r) is beyond: the first m whose angle it is not beyond.
    int skips_beyond(SkipTable& t, double c, double r) const {
        int m = 0;
        for (;;) {
            if (m == t.made) {
                if (t.made == t.end) return m;
                const double angle = t.cap + kBoundMargin + (m + 1) * turn_per_step_;
                if (angle >= pi) {
                    t.end = t.made;
                    return m;
                }
                t.cos[t.made++] = std::cos(angle);
            }
            if (!(c < r * t.cos[m])) return m;
            ++m;
        }
    }

    // Grid points k0 - 1 .. k1 are kept in a flat table (the span scanned
    // most), those either side of it in batches as the scans go there
    // (beyond), the rest in a map.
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
    Sample at(double seconds) { return sample_of(seconds, state_at(seconds)); }
    // The model's state at a moment; the last few are kept, for the moments
    // asked for again (a culmination's look angles and its position, a
    // crossing checked on the model and then given as a point).
    const FixedState& state_at(double seconds) {
        for (const KeptState& k : kept_)
            if (k.valid && k.seconds == seconds) return k.state;
        KeptState& k = kept_[kept_next_++ % kKept];
        k.valid = true;
        k.seconds = seconds;
        k.state = model_.fixed_at(time_of(seconds));
        return k.state;
    }
    // The grid of the flat table, up to the model's first failure in it: one
    // batch propagation (Propagator::fixed_states, each state fixed_at's to
    // the bit); the points after a failure are left to be made one by one.
    void fill_flat() {
        std::vector<UtcTime>& times = room_.times;
        std::vector<FixedState>& states = room_.states;
        times.resize(flat_.size());
        states.resize(flat_.size());
        for (size_t i = 0; i < flat_.size(); ++i) times[i] = time_of(double(flat_from_ + long(i)) * h_);
        model_.fixed_states(times, states);
        bool all_ok = true;
        for (size_t i = 0; i < flat_.size(); ++i) {
            flat_[i] = sample_of(double(flat_from_ + long(i)) * h_, states[i]);
            flat_done_[i] = true;
            if (!flat_[i].ok) {
                all_ok = false;
                break;
            }
        }
        for (Side& side : sides_) {
            side.points.clear();
            side.batched = all_ok;
        }
        mark_near();
    }
    // The grid points beyond the flat table on either side (where passes in
    // progress at its ends are followed to their set or back to their
    // rise), made in batches as the scans go there: side 0 after the table
    // (point j at flat end + j), side 1 before it (point j at flat_from_ - 1
    // - j). A batch keeps the points up to the model's first failure in it;
    // from there on the points are made one by one (the map), where the
    // failure is met as for any point.
    // The side of grid point k (outside the flat table) and its place there.
    std::pair<int, size_t> beyond_place(long k) const {
        const long end = flat_from_ + long(flat_.size());
        return k >= end ? std::pair{0, size_t(k - end)} : std::pair{1, size_t(flat_from_ - 1 - k)};
    }
    const Sample* beyond(long k) {
        const long end = flat_from_ + long(flat_.size());
        const auto [which, j] = beyond_place(k);
        Side& side = sides_[which];
        if (j >= side.points.size() && side.batched) {
            // The points up to the one asked for, at least a batch's worth
            // (most follow-ups go a little further).
            const size_t have = side.points.size();
            const size_t n = std::max<size_t>(j + 1 - have, kBeyondBatch);
            std::vector<UtcTime>& times = room_.times;
            std::vector<FixedState>& states = room_.states;
            times.resize(n);
            states.resize(n);
            for (size_t i = 0; i < n; ++i) {
                const long at_k = which == 0 ? end + long(have + i) : flat_from_ - 1 - long(have + i);
                times[i] = time_of(double(at_k) * h_);
            }
            model_.fixed_states(times, states);
            for (size_t i = 0; i < n; ++i) {
                if (states[i].status != ModelStatus::Ok) {
                    side.batched = false;
                    break;
                }
                const long at_k = which == 0 ? end + long(have + i) : flat_from_ - 1 - long(have + i);
                side.points.push_back(sample_of(double(at_k) * h_, states[i]));
            }
        }
        return j < side.points.size() ? &side.points[j] : nullptr;
    }
    Sample sample_of(double seconds, const FixedState& s) {
        if (s.status != ModelStatus::Ok) {
            if (!failed_ || seconds < failed_at_) {
                failed_ = true;
                failed_at_ = seconds;
                failure_ = s;
            }
            return {};
        }
        return {true, s.earth_fixed.position_km, s.earth_fixed.velocity_km_s,
                gravity_in_turning_frame(s.earth_fixed.position_km, s.earth_fixed.velocity_km_s)};
    }
    // The grid point k (k h seconds from the window's start), made once.
    const Sample& grid(long k) {
        // (The points made already inline; the rest out of line.)
        const long i = k - flat_from_;
        if (i >= 0 && size_t(i) < flat_.size()) {
            if (flat_done_[size_t(i)]) return flat_[size_t(i)];
        } else {
            const auto [which, j] = beyond_place(k);
            if (j < sides_[which].points.size()) return sides_[which].points[j];
        }
        return grid_made(k);
    }
    [[gnu::noinline]] const Sample& grid_made(long k) {
        const long i = k - flat_from_;
        if (i >= 0 && size_t(i) < flat_.size()) {
            if (!flat_done_[size_t(i)]) {
                flat_[size_t(i)] = at(double(k) * h_);
                flat_done_[size_t(i)] = true;
            }
            return flat_[size_t(i)];
        }
        if (const Sample* b = beyond(k)) return *b;
        auto it = grid_.find(k);
        if (it != grid_.end()) return it->second;
        return grid_.emplace(k, at(double(k) * h_)).first->second;
    }
    bool failed() const { return failed_; }
    double failed_at() const { return failed_at_; }
    const FixedState& failure() const { return failure_; }

    // Above the station's horizon: the sine of the elevation less that of
    // the minimum there (the mask's elevation at the satellite's azimuth, the
    // minimum elevation a floor under it).
    double f(size_t st, const Sample& s) const {
        const Observer& o = stations_[st];
        const PerStation& p = st_[st];
        const Vec3 d{s.position.x - o.position_km.x, s.position.y - o.position_km.y,
                     s.position.z - o.position_km.z};
        const double up = dot(d, o.up) / std::sqrt(dot(d, d));
        if (!p.mask) return up - p.sin_min;
        const double az = std::atan2(dot(d, o.east), dot(d, o.north)) / kDeg;
        return up - std::sin(std::max(p.floor_deg, p.mask->elevation_at(az)) * kDeg);
    }
    // The height in the sky: the sine of the elevation (less that of the
    // minimum for a station without a mask, where it is f itself).
    double g(size_t st, const Sample& s) const {
        if (!st_[st].mask) return f(st, s);
        const Observer& o = stations_[st];
        const Vec3 d{s.position.x - o.position_km.x, s.position.y - o.position_km.y,
                     s.position.z - o.position_km.z};
        return dot(d, o.up) / std::sqrt(dot(d, d));
    }
    enum Curve { F, G };
    // Where the values come from: the model itself, or the quintic through the
    // two grid samples about the time (no propagation).
    enum Source { Model, Fitted };
    Sample curve_at(double t, Derivatives d = WithVelocity) {
        const long k = long(std::floor(t / h_));
        if (k != span_k_) {
            // (The span's curve, kept for the next values: a search stays
            // in one span.)
            const Sample& s0 = grid(k);
            const Sample& s1 = grid(k + 1);
            span_ok_ = s0.ok && s1.ok;
            if (span_ok_) span_ = quintic_of(s0, s1, h_);
            span_k_ = k;
        }
        if (!span_ok_) return at(t);
        return quintic_at(span_, (t - double(k) * h_) / h_, d);
    }
    double value_at(size_t st, double t, Curve c, bool& ok, Source src = Model) {
        const Sample s = src == Model ? at(t) : curve_at(t, PositionOnly);
        ok = s.ok;
        return s.ok ? (c == F ? f(st, s) : g(st, s)) : -2;
    }
    double f_at(size_t st, double t, bool& ok) { return value_at(st, t, F, ok); }
    bool masked(size_t st) const { return st_[st].mask != nullptr; }

    // Where f crosses zero in [a, b] (f(a), f(b) of opposite signs). The
    // time returned lies on the side above the minimum, a tenth of a
    // millisecond from the model's root (whatever the grid).
    //
    // The root is looked for on the quintic through the grid's samples first
    // (to a tenth of a millisecond, with no propagation, on its side
    // above), and the model is asked there: the time is taken when the model
    // is above there by less than 0.3 ms of its rate (that state is the
    // crossing's point: one propagation, for more than half the crossings).
    // Otherwise it is put on the model by Newton steps from the model's
    // state (the value and its rate, from the position and velocity), each
    // a tenth of a millisecond further towards the side above, where the
    // model is asked again, until the same test holds: two propagations for
    // most of the others. Where the steps do not settle, the root is
    // bracketed on the model 50 ms either side of
    // the curve's and taken by the secant between them; the Illinois method
    // on the model when that bracket does not hold. (Masked stations take
    // the bracket: their curve's rate has the mask's slope in it.)
    double crossing(size_t st, double a, double fa, double b, double fb) {
        const double t = masked(st) ? root(st, a, fa, b, fb, Fitted, kCurveRootTolerance) : curve_root(st, a, fa, b, fb);
        if (!masked(st)) {
            const bool rising = fa < 0;
            double from = t;
            Sample s = at(t);
            for (int i = 0; i < 3 && s.ok; ++i) {
                const double rate = rate_of(st, s);
                if (!(rising ? rate > 0 : rate < 0)) break;
                // The curve's root, on the side above: taken when the model
                // is above there by less than 0.3 ms of its rate.
                const double fs = f(st, s);
                if (i == 0 && fs >= 0 && fs <= 3e-4 * std::fabs(rate)) {
                    return t;
                }
                const double step = -fs / rate;
                if (!(std::fabs(step) <= kNewtonReach)) break;
                const double up = std::clamp(from + step + (rising ? 1e-4 : -1e-4), a, b);
                s = at(up);
                if (!s.ok) break;
                // Above, and less than 0.3 ms of the rate past the root.
                const double fu = f(st, s);
                if (fu >= 0 && fu <= 3e-4 * std::fabs(rate)) {
                    return up;
                }
                from = up;
            }
        }
        double lo = std::max(a, t - kCheckHalfWidth), hi = std::min(b, t + kCheckHalfWidth);
        bool ok_lo, ok_hi;
        double f_lo = value_at(st, lo, F, ok_lo), f_hi = value_at(st, hi, F, ok_hi);
        if (!(ok_lo && ok_hi && (f_lo >= 0) != (f_hi >= 0) && (f_lo >= 0) == (fa >= 0))) {
            if (!model_bracket(st, a, fa, b, fb, lo, f_lo, hi, f_hi)) return f_lo >= 0 ? lo : hi;
        }
        // The secant between the bracket's ends, a hair towards the side above.
        const double s = f_lo != f_hi ? lo + f_lo * (hi - lo) / (f_lo - f_hi) : (lo + hi) / 2;
        const double up = f_lo >= 0 ? std::max(lo, s - 1e-4) : std::min(hi, s + 1e-4);
        return std::clamp(up, lo, hi);
    }
    // The Illinois method on the model down to a bracket of kRootTolerance;
    // false when the model fails in it (then lo or hi is the answer).
    bool model_bracket(size_t st, double a, double fa, double b, double fb, double& lo, double& f_lo,
                       double& hi, double& f_hi) {
        Bracket br{a, fa, b, fb};
        if (!illinois(br, kRootTolerance, [&](double t, bool& ok) { return f_at(st, t, ok); })) {
            lo = hi = br.fa >= 0 ? br.a : br.b;
            f_lo = f_hi = 0;
            return false;
        }
        a = br.a;
        b = br.b;
        // (The halved ends of the Illinois method are not the curve's: the
        // secant wants the model's own values there.)
        bool ok_a, ok_b;
        lo = a;
        hi = b;
        f_lo = f_at(st, a, ok_a);
        f_hi = f_at(st, b, ok_b);
        return ok_a && ok_b && (f_lo >= 0) != (f_hi >= 0);
    }
    // Where f crosses zero on the curve through the samples in [a, b] (f(a),
    // f(b) of opposite signs; a station without a mask, whose f has the
    // curve's rate for its slope): Newton steps on the curve's value and
    // rate, kept inside the bracket (halving it where a step would leave
    // it), until a step is under a microsecond. Returns the time half a
    // tenth of a millisecond past that root, on the side above (the
    // bracket's end there when the root is too flat for that to hold).
    double curve_root(size_t st, double a, double fa, double b, double fb) {
        const bool rising = fa < 0;
        const double a0 = a, b0 = b;
        double t = fa != fb ? a + fa * (b - a) / (fa - fb) : (a + b) / 2;
        if (!(t > a && t < b)) t = (a + b) / 2;
        double rate = 0;
        const bool ok = newton_in_bracket(a, b, t, [&](double u, bool& ok_u) -> NewtonStep {
            const Sample s = curve_at(u);
            ok_u = s.ok;
            if (!s.ok) return {};
            const double fu = f(st, s);
            const bool a_side = (fu >= 0) == (fa >= 0);
            (a_side ? fa : fb) = fu;
            rate = rate_of(st, s);
            return {a_side, u - fu / rate};
        });
        if (!ok) return root(st, a, fa, b, fb, Fitted, kCurveRootTolerance);
        // (Half a tenth of a millisecond of the rate is far above the
        // curve's rounding unless the crossing is nearly a touch.)
        if (!(std::fabs(rate) * 0.5e-4 > 1e-12)) return fa >= 0 ? a : b;
        return std::clamp(rising ? t + 0.5e-4 : t - 0.5e-4, a0, b0);
    }
    double root(size_t st, double a, double fa, double b, double fb, Source src, double tolerance) {
        Bracket br{a, fa, b, fb};
        illinois(br, tolerance, [&](double t, bool& ok) { return value_at(st, t, F, ok, src); });
        return br.fa >= 0 ? br.a : br.b;
    }

    // The highest (sign +1) or lowest (-1) point of f in [a, b] around m, a
    // point inside that is higher (lower) than both ends: Brent's method of
    // parabolic steps and golden sections, on the quintic through the grid's
    // samples (metres from the model's curve: well within the tolerance).
    Event extremum(size_t st, double a, double m, double fm, double b, int sign, Curve curve = F,
                   Source src = Fitted) {
        const double tol = (src == Fitted ? kPeakTolerance : kModelPeakTolerance) / 2;
        const auto [x, fx] = brent_minimum(a, b, m, -sign * fm, tol, [&](double u, bool& ok) {
            return -sign * value_at(st, u, curve, ok, src);
        });
        return {Event::Peak, x, -sign * fx};
    }

    // The angle at the Earth's centre between the station and the satellite.
    double central_angle(size_t st, const Sample& s) const {
        const double r = std::sqrt(dot(s.position, s.position));
        return std::acos(std::clamp(dot(s.position, st_[st].unit) / r, -1.0, 1.0));
    }
    // The largest central angle at which a satellite at radius r stands at
    // the elevation el (a spherical Earth of the station's radius).
    double reach(size_t st, double r, double el_rad) const { return reach_from(st_[st].radius, r, el_rad); }
    // The same for a station at `station_r` km from the Earth's centre (the
    // reach grows as the station's radius and the elevation shrink).
    static double reach_from(double station_r, double r, double el_rad) {
        const double c = station_r * std::cos(el_rad) / r;
        if (c >= 1) return 0;
        return std::acos(c) - el_rad;
    }
    static double radius_of(const Sample& s) { return std::sqrt(dot(s.position, s.position)); }
    // How many grid steps the satellite of this sample needs at least to
    // come within the station's reach (its elevation stays below the lowest
    // minimum that long, before and after the sample).
    long steps_out_of_reach(size_t st, const Sample& s) {
        if (!(turn_per_step_ > 0)) return 0;
        const double r = radius_of(s);
        // (A satellite beyond the bound: the reach of one infinitely far.
        // The bound is the mean apogee with 3 % and 20 km of room, so a
        // circular orbit's samples lie well within it.)
        const bool far = r > radius_cap_;
        // The steps from the cosines (no arccosine): the first m whose
        // angle the satellite is not beyond; the arccosine only past the
        // table's end.
        auto& p = reaches(st);
        SkipTables& tables = skip_tables(st);
        SkipTable& table = far ? tables.far : tables.near;
        if (table.cap < 0) table.cap = far ? reach(st, HUGE_VAL, p.low_rad) : p.reach_cap;
        const int m = skips_beyond(table, dot(s.position, p.unit), r);
        if (m < kSkipTable) return m;
        const double cap = far ? reach(st, HUGE_VAL, p.low_rad) : p.reach_cap;
        const double room = central_angle(st, s) - cap - kBoundMargin;
        if (!(room > turn_per_step_)) return 0;
        return long(std::min(room / turn_per_step_, 1e6));
    }
    // Between samples `steps` grid steps apart, both below the minimum: can
    // the satellite reach its lowest in between?
    // (Between the samples the radius strays from theirs by at most the
    // orbit's radial speed for half the time, with room for the perturbations.)
    bool could_rise_between(size_t st, const Sample& a, const Sample& b, double steps) const {
        const double closest = (central_angle(st, a) + central_angle(st, b) - steps * turn_per_step_) / 2;
        const double r = std::max(radius_of(a), radius_of(b));
        return closest <= reach(st, std::min(1.05 * r, r + steps * radius_room_per_step_), st_[st].low_rad) +
                              kBoundMargin;
    }
    // Both above: can it go below the highest minimum in between?
    bool could_dip_between(size_t st, const Sample& a, const Sample& b, double steps) const {
        const double farthest = (central_angle(st, a) + central_angle(st, b) + steps * turn_per_step_) / 2;
        const double r = std::min(radius_of(a), radius_of(b));
        return farthest >= reach(st, std::max(r / 1.05, r - steps * radius_room_per_step_), st_[st].high_rad) -
                               kBoundMargin;
    }

    PassPoint point(size_t st, double seconds) { return point_from(st, seconds, state_at(seconds)); }
    // An event with the model's state at its time (kept if just made).
    Event event_at(Event::Kind kind, double t, double f = 0) {
        Event e{kind, t, f};
        e.state = state_at(t);
        e.has_state = true;
        return e;
    }
    PassPoint point_of(size_t st, const Event& e) {
        return e.has_state ? point_from(st, e.t, e.state) : point(st, e.t);
    }
    Vec3 position_of(const Event& e) { return e.has_state ? e.state.earth_fixed.position_km : position(e.t); }
    PassPoint point_from(size_t st, double seconds, const FixedState& s) const {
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

    // How fast the sine of the elevation changes (1/s), from the model's
    // state at t: its position and velocity.
    double rise_rate(size_t st, double t, bool& ok) {
        const Sample s = at(t);
        ok = s.ok;
        if (!ok) return 0;
        return rate_of(st, s);
    }
    // The same from a sample (the model's or the curve's).
    double rate_of(size_t st, const Sample& s) const {
        const Observer& o = stations_[st];
        const Vec3 d{s.position.x - o.position_km.x, s.position.y - o.position_km.y,
                     s.position.z - o.position_km.z};
        const double r = std::sqrt(dot(d, d));
        const double up = dot(d, o.up) / r;
        return (dot(s.velocity, o.up) - up * dot(d, s.velocity) / r) / r;
    }
    // The slope of that rate (1/s^2), from a sample with its acceleration:
    // with d the station's line of sight to the satellite, r its length, v,
    // a the velocity and acceleration and u the station's up,
    //   s = (d.u) / r,  s' = (v.u) / r - (d.u)(d.v) / r^3,
    //   s'' = (a.u) / r - (2 (v.u)(d.v) + (d.u)(v.v + d.a)) / r^3 + 3 (d.u)(d.v)^2 / r^5.
    double rate_slope_of(size_t st, const Sample& s) const {
        const Observer& o = stations_[st];
        const Vec3 d{s.position.x - o.position_km.x, s.position.y - o.position_km.y,
                     s.position.z - o.position_km.z};
        const double r2 = dot(d, d), r = std::sqrt(r2), r3 = r2 * r;
        const double vu = dot(s.velocity, o.up), du = dot(d, o.up), dv = dot(d, s.velocity);
        return dot(s.acceleration, o.up) / r -
               (2 * vu * dv + du * (dot(s.velocity, s.velocity) + dot(d, s.acceleration))) / r3 +
               3 * du * dv * dv / (r3 * r2);
    }
    // The highest point of the elevation on the curve through the samples
    // between a and b, where its rate falls from above zero (at a) to
    // zero or below (at b): Newton steps on the curve's rate and its slope,
    // kept inside the bracket (halving it where a step would leave it or
    // the slope is not falling), until a step is under a microsecond.
    // Returns the top with its value g there (as an event) and the rate's
    // slope there; no top when the curve fails.
    bool curve_top(size_t st, double a, double ra, double b, double rb, Event& top, double& slope) {
        double t = ra != rb ? a + ra * (b - a) / (ra - rb) : (a + b) / 2;
        if (!(t > a && t < b)) t = (a + b) / 2;
        return newton_in_bracket(a, b, t, [&](double u, bool& ok) -> NewtonStep {
            const Sample s = curve_at(u, WithAcceleration);
            ok = s.ok;
            if (!s.ok) return {};
            const double ru = rate_of(st, s);
            slope = rate_slope_of(st, s);
            top = {Event::Peak, u, g(st, s)};
            return {ru > 0, slope < 0 ? u - ru / slope : HUGE_VAL};
        });
    }
    // A culmination found on the curve through the samples, put on the
    // model's own curve.
    //
    // Given:    top, the highest point on the curve (seconds); a, b the
    //           span it lies in.
    // Returned: the peak: where the elevation's rate is zero on the model,
    //           with the model's state there.
    // Notes:    The curve's top is first moved by a Newton step on the
    //           curve's rate (its slope from the curve's rates half a second
    //           either side). The model's state there is taken when the
    //           Newton step from it on the model's rate (same slope) is
    //           under a millisecond (one propagation); otherwise the rate's
    //           zero by the secant on the model's rates (from its states'
    //           positions and velocities), the first step that Newton step;
    //           a point is taken once the secant would move it less than
    //           kPeakStep, with the state the model gave there (the
    //           culmination's point): two propagations for most of the others.
    //           Only for the near-earth orbits, whose sharp culminations
    //           leave no room for the small difference between the model's
    //           velocity and the rate of its positions; for the others (and
    //           where the steps do not settle) the zero of the rate between two
    //           model states half a second either side of the curve's top, or
    //           Brent's steps on the model in [a, b] when the rate does not
    //           turn there.
    //           (A top from curve_top comes with the rate's slope there,
    //           `top_slope`, and is the curve's own top already.)
    Event culmination(size_t st, const Event& top, double a, double b, double top_slope = 0) {
        if (near_earth_) {
            double t0 = top.t;
            const bool exact = top_slope < 0;
            double slope = top_slope;
            if (!exact) {
                const Sample c_lo = curve_at(t0 - 0.5), c_hi = curve_at(t0 + 0.5);
                slope = c_lo.ok && c_hi.ok ? rate_of(st, c_hi) - rate_of(st, c_lo) : 0;
            }
            if (slope < 0 && !exact) {
                // The curve's own top, a Newton step on its rate from the
                // one found to kPeakTolerance.
                const Sample c0 = curve_at(t0);
                if (c0.ok) t0 = std::clamp(t0 - rate_of(st, c0) / slope, a, b);
            }
            const Sample s0 = at(t0);
            if (!s0.ok) slope = 0;
            if (slope < 0) {
                double r0 = rate_of(st, s0);
                double t1 = t0 - r0 / slope;
                // The curve's top, where the model's rate is within a
                // millisecond's worth of the turn.
                if (std::fabs(t1 - t0) <= kPeakFirstStep) {
                    return event_at(Event::Peak, t0, g(st, s0));
                }
                for (int i = 0; i < 4 && t1 >= a && t1 <= b && t1 != t0; ++i) {
                    const Sample s1 = at(t1);
                    if (!s1.ok) break;
                    const double r1 = rate_of(st, s1);
                    if (r1 == r0) break;
                    const double t2 = t1 - r1 * (t1 - t0) / (r1 - r0);
                    if (std::fabs(t2 - t1) <= kPeakStep) {
                        return event_at(Event::Peak, t1, g(st, s1));
                    }
                    t0 = t1;
                    r0 = r1;
                    t1 = t2;
                }
            }
        }
        const double lo = std::max(a, top.t - 0.5), hi = std::min(b, top.t + 0.5);
        bool ok_lo, ok_hi;
        const double r_lo = rise_rate(st, lo, ok_lo), r_hi = rise_rate(st, hi, ok_hi);
        if (ok_lo && ok_hi && r_lo > 0 && r_hi <= 0 && hi > lo) {
            const double t = lo + r_lo * (hi - lo) / (r_lo - r_hi);
            bool ok;
            const double v = value_at(st, t, G, ok, Fitted);
            if (ok) return {Event::Peak, t, v};
        }
        bool ok;
        const double fm = value_at(st, top.t, G, ok);
        if (!ok) return top;
        return extremum(st, a, top.t, fm, b, +1, G, Model);
    }

    // A point of a station's curves: a grid sample, or for a masked station
    // one of the sub-samples between them.
    // (The sample is the grid's, or one of sub_samples_.)
    struct Point {
        double t = 0;
        const Sample* s = nullptr;
        double f = 0, g = 0;
    };
    Point point_of(size_t st, double t, const Sample& s) const {
        const double fs = f(st, s);
        return {t, &s, fs, st_[st].mask ? g(st, s) : fs};
    }

    // The top of the curve about three successive points, the middle one
    // highest, for a station without a mask (curve_top, between the middle
    // point and the one its rate points to); false where the rates give no
    // bracket (then Brent's steps find it).
    bool top_between(size_t st, const Point& p, const Point& q, const Point& r, Event& top, double& slope) {
        if (masked(st)) return false;
        const double rq = rate_of(st, *q.s);
        if (rq > 0) {
            const double rr = rate_of(st, *r.s);
            return rr <= 0 && curve_top(st, q.t, rq, r.t, rr, top, slope);
        }
        const double rp = rate_of(st, *p.s);
        return rp > 0 && curve_top(st, p.t, rp, q.t, rq, top, slope);
    }
    // The events about three successive points (the middle one's extremum,
    // a crossing between the middle and the last), `steps` grid steps apart.
    // Only the events from the first rise at or after `from` seconds on are
    // wanted (the passes of a later chunk: those before belong to the chunk
    // before): until then sets are kept at the later point of their
    // interval without being put on the model, culminations are not looked
    // for, and nor are rises before `from` (a rise found a little before it
    // is kept as it is). For a station's scans from its first on.
    void want_from(double from) {
        want_from_ = from;
        wanted_ = from == -HUGE_VAL;
    }
    void rise_found(double t) {
        if (t >= want_from_) wanted_ = true;
    }
    void triple(size_t st, const Point* p, const Point& q, const Point& r, double steps, std::vector<Event>& out) {
        // A crossing between two points.
        if (q.f < 0 && r.f >= 0 && (wanted_ || r.t >= want_from_)) {
            out.push_back(event_at(Event::Rise, crossing(st, q.t, q.f, r.t, r.f)));
            rise_found(out.back().t);
        }
        if (q.f >= 0 && r.f < 0) out.push_back(wanted_ ? event_at(Event::Set, crossing(st, q.t, q.f, r.t, r.f)) : Event{Event::Set, r.t});
        if (!p) return;
        if (!wanted_ && r.t < want_from_) return;
        const bool all_below = q.f < 0 && p->f < 0 && r.f < 0;
        if (all_below && q.f >= p->f && q.f >= r.f && (q.f > p->f || q.f > r.f)) {
            // All below, highest in the middle: a pass between the points, maybe.
            if (!could_rise_between(st, *p->s, *q.s, steps) && !could_rise_between(st, *q.s, *r.s, steps)) return;
            double slope = 0;
            Event top;
            // (Without a mask g is f.)
            if (!top_between(st, *p, q, r, top, slope)) top = extremum(st, p->t, q.t, q.f, r.t, +1);
            if (top.f < 0) return;
            // Above the minimum on the model too (the crossings need it).
            bool ok;
            top.f = f_at(st, top.t, ok);
            if (!ok || top.f < 0) return;
            const Event rise_event = event_at(Event::Rise, crossing(st, p->t, p->f, top.t, top.f));
            const Event set_event = event_at(Event::Set, crossing(st, top.t, top.f, r.t, r.f));
            const double rise = rise_event.t, set = set_event.t;
            out.push_back(rise_event);
            rise_found(rise);
            if (!peaks_) {
                // (No culminations wanted.)
            } else if (!masked(st)) {
                out.push_back(culmination(st, top, rise, set, slope));
            } else {
                // The culmination: the highest point between the rise and the set.
                const double gt = value_at(st, top.t, G, ok, Fitted);
                if (ok) out.push_back(culmination(st, extremum(st, rise, top.t, gt, set, +1, G), rise, set));
            }
            out.push_back(set_event);
            return;
        }
        if (peaks_ && wanted_ && !all_below && q.g >= p->g && q.g >= r.g && (q.g > p->g || q.g > r.g)) {
            // A culmination about the middle point, if it is above the minimum there.
            Event top;
            double slope = 0;
            if (!top_between(st, *p, q, r, top, slope)) top = extremum(st, p->t, q.t, q.g, r.t, +1, G);
            top = culmination(st, top, p->t, r.t, slope);
            if (!masked(st)) {
                if (top.f >= 0) out.push_back(top);
            } else {
                bool ok;
                if (value_at(st, top.t, F, ok, Fitted) >= 0 && ok) out.push_back(top);
            }
        }
        if (q.f <= p->f && q.f <= r.f && (q.f < p->f || q.f < r.f) && q.f >= 0 && p->f >= 0 && r.f >= 0) {
            // All above, lowest in the middle: a dip below the minimum between them, maybe.
            if (!could_dip_between(st, *p->s, *q.s, steps) && !could_dip_between(st, *q.s, *r.s, steps)) return;
            Event low = extremum(st, p->t, q.t, q.f, r.t, -1);
            if (low.f >= 0) return;
            bool ok;
            low.f = f_at(st, low.t, ok);  // below on the model too
            if (!ok || low.f >= 0) return;
            out.push_back(event_at(Event::Set, crossing(st, p->t, p->f, low.t, low.f)));
            out.push_back(event_at(Event::Rise, crossing(st, low.t, low.f, r.t, r.f)));
            rise_found(out.back().t);
        }
    }

    // The events of a station's curves whose grid triples are centred on the
    // points k0 .. k1 - 1 and whose intervals are [k, k + 1] for k in k0 .. k1 - 1
    // (for a masked station, the triples of the sub-samples in those intervals).
    // Returns false when the model stopped in that span.
    // Without `peaks`, the rises and sets alone (the culminations are not
    // looked for).
    bool events(size_t st, long k0, long k1, std::vector<Event>& out, bool peaks = true) {
        peaks_ = peaks;
        const int sub = st_[st].sub;
        const double frac = 1.0 / sub;
        // The three points of a triple, turned round as the scan goes on
        // (q is the last triple's r when the scan comes from the sample before).
        Point points[3];
        Point *prev = &points[0], *q = &points[1], *r = &points[2];
        // A sub-sample's point, its sample kept with the point's place.
        const auto sub_point = [&](Point* place, double t, const Sample& s) {
            Sample& kept = sub_samples_[place - points];
            kept = s;
            return point_of(st, t, kept);
        };
        bool have_prev = false, have_q = false;
        const uint8_t* const row = near_.empty() ? nullptr : &near_[st * flat_.size()];
        const long flat_end = flat_from_ + long(flat_.size());
        for (long k = k0; k < k1; ++k) {
            // Out of the station's reach: it cannot see the satellite for as
            // many steps as the satellite needs to come within reach, before
            // and after this sample, so the triples about the next of them
            // hold no event.
            const bool known = row && k >= flat_from_ && k < flat_end;
            if (known) {
                // The samples near this station are known (and all made):
                // on to the next.
                size_t i = size_t(k - flat_from_);
                if (!row[i]) {
                    while (i < flat_.size() && !row[i]) ++i;
                    k = flat_from_ + long(i) - 1;
                    have_prev = have_q = false;
                    continue;
                }
            }
            const Sample& s0 = grid(k);
            if (!s0.ok) return false;
            if (const long skip = known ? 0 : steps_out_of_reach(st, s0); skip >= 1) {
                k += skip - 1;
                have_prev = have_q = false;
                continue;
            }
            const Sample& s1 = grid(k + 1);
            if (!s1.ok) return false;
            const double t0 = double(k) * h_, t1 = double(k + 1) * h_;
            if (!have_prev) {
                const Sample& sp = grid(k - 1);
                have_prev = sp.ok;
                have_q = false;
                // The last point of the interval before, at the time it has
                // when the scan comes to it from there (the same to the bit).
                const double tp = double(k - 1) * h_;
                if (sp.ok)
                    *prev = sub == 1 ? point_of(st, tp, sp)
                                     : sub_point(prev, tp + (sub - 1) * frac * h_,
                                                 quintic_at(quintic_of(sp, s0, h_), (sub - 1) * frac));
            }
            if (!have_q) *q = point_of(st, t0, s0);
            // (The sub-samples' curve, made once for the interval.)
            // (Left unset without sub-samples: it is not used then.)
            Quintic between;
            if (sub > 1) between = quintic_of(s0, s1, h_);
            for (int j = 1; j <= sub; ++j) {
                *r = j == sub ? point_of(st, t1, s1) : sub_point(r, t0 + j * frac * h_, quintic_at(between, j * frac));
                triple(st, have_prev ? prev : nullptr, *q, *r, frac, out);
                Point* const old = prev;
                prev = q;
                q = r;
                r = old;
                have_prev = true;
            }
            have_q = true;
        }
        return true;
    }

private:
    // The near flags of the flat table for many stations: near_[st * n + i]
    // when the triple about the flat table's sample i may hold an event of
    // station st: the satellite may come within its reach in the step
    // before the sample or the one after (step_near, for two samples both
    // within a step of the reach; the bounds of near_bounds, which hold for
    // every station), so a station's scan goes from one near sample
    // straight to the next (the samples between hold no event), and a
    // station with none is not scanned at all. Each
    // sample looks only at the stations in the cells on the sphere about its
    // direction. Left empty for a few stations, or when the model failed in
    // the table (the scan then meets the failure where it did).
    void mark_near() {
        near_.clear();
        if (stations_.size() < kCellsFrom || !(turn_per_step_ > 0)) return;
        for (const Sample& s : flat_)
            if (!s.ok) return;
        const size_t n = flat_.size();
        near_.assign(stations_.size() * n, 0);
        std::vector<uint8_t>& any_near = room_.any_near;
        any_near.assign(st_.size(), 0);
        room_.cells.make(stations_, st_);
        const NearBounds bounds = near_bounds();
        // The samples' directions and the cosine each must reach to be near.
        std::vector<double>&dx = room_.dir_x, &dy = room_.dir_y, &dz = room_.dir_z, &bound = room_.bound;
        std::vector<uint8_t>& far = room_.far;
        dx.resize(n);
        dy.resize(n);
        dz.resize(n);
        bound.resize(n);
        far.resize(n);
        for (size_t i = 0; i < n; ++i) {
            const Sample& s = flat_[i];
            const double r = radius_of(s);
            far[i] = r > radius_cap_;
            dx[i] = s.position.x / r;
            dy[i] = s.position.y / r;
            dz[i] = s.position.z / r;
            bound[i] = far[i] ? bounds.cos_near_far : bounds.cos_near;
        }
        // At least the widest near angle of any station: that of a station
        // as low as the lowest and with the lowest minimum (the cells only
        // choose the stations to test, so a little more is harmless).
        const auto near_angle = [&](double r) {
            return std::min(pi, reach_from(lowest_radius_, r, lowest_low_rad_) + kBoundMargin + turn_per_step_ + 1e-3);
        };
        const double widest = near_angle(radius_cap_), widest_far = near_angle(HUGE_VAL);
        const double cos_w = std::cos(widest), sin_w = std::sin(widest);
        const double cos_wf = std::cos(widest_far), sin_wf = std::sin(widest_far);
        std::vector<uint32_t>& in_cell = room_.in_cell;
        for (const StationCells::Cell& cell : room_.cells.cells) {
            // The cap of the cell's stations' near angles: cos(widest + the
            // cell's radius), when that stays under half a turn.
            const bool all = widest + cell.radius >= pi, all_far = widest_far + cell.radius >= pi;
            const double cap = cos_w * cell.cos_radius - sin_w * cell.sin_radius;
            const double cap_far = cos_wf * cell.cos_radius - sin_wf * cell.sin_radius;
            const Vec3& c = cell.centre;
            in_cell.clear();
            for (size_t i = 0; i < n; ++i) {
                const double d = dx[i] * c.x + dy[i] * c.y + dz[i] * c.z;
                if (far[i] ? all_far || d >= cap_far : all || d >= cap) in_cell.push_back(uint32_t(i));
            }
            if (in_cell.empty()) continue;
            for (uint32_t m = cell.first; m < cell.first + cell.count; ++m) {
                const uint32_t st = room_.cells.members[m];
                const Vec3& u = st_[st].unit;
                uint8_t* row = &near_[st * n];
                // The last near sample, the cosine of its central angle and
                // whether it lay beyond the radius bound.
                long last = -2;
                double last_cos = 0;
                bool last_far = false;
                for (const uint32_t i : in_cell) {
                    const double cs = std::clamp(dx[i] * u.x + dy[i] * u.y + dz[i] * u.z, -1.0, 1.0);
                    if (!(cs >= bound[i])) continue;
                    // Near: within a step of the reach. The triples about this
                    // sample and the one before are scanned when the satellite
                    // may come within reach between the two (the table's ends
                    // always, their other neighbour unknown here).
                    if (i == 0 || i + 1 == n) row[i] = any_near[st] = 1;
                    if (long(i) - 1 == last && step_near(bounds, last_cos, cs, far[i] || last_far)) {
                        row[i - 1] = row[i] = 1;
                        any_near[st] = 1;
                    }
                    last = long(i);
                    last_cos = cs;
                    last_far = far[i];
                }
            }
        }
    }
    // Whether a satellite at central angles a and b (cosines c0, c1) from
    // the station at two samples a step apart may come within its reach
    // between them: a + b - turn <= 2 (reach + margin) (its direction turns
    // at most a step's turn, so it stays at least (a + b - turn) / 2 away),
    // tested as cos b >= cos(span - a) with no arccosine.
    static bool step_near(const NearBounds& p, double c0, double c1, bool far) {
        if (far ? p.span_all_far : p.span_all) return true;
        const double cos_span = far ? p.cos_span_far : p.cos_span, sin_span = far ? p.sin_span_far : p.sin_span;
        if (c0 < cos_span) return false;  // a beyond the span already
        const double s0 = std::sqrt(std::max(0.0, 1 - c0 * c0));
        // (A hair of room for the rounding: the margin is a degree.)
        return c1 >= cos_span * c0 + sin_span * s0 - 1e-12;
    }
    // Under this many stations the scan tests each sample itself.
    static constexpr size_t kCellsFrom = 16;

    const Propagator& model_;
    std::span<const Observer> stations_;
    const PassWindow& w_;
    PassScratch::Buffers& room_;
    std::vector<PerStation>& st_;
    std::vector<Sample>& flat_;
    std::vector<bool>& flat_done_;
    std::vector<uint8_t>& near_;
    const double h_;
    const double turn_per_step_;  // rad
    const double radius_cap_;     // km
    const double radius_room_per_step_;  // km
    // A period under 225 minutes: the model's velocity is its positions'
    // rate closely enough for a culmination from the rate alone.
    const bool near_earth_;
    double lowest_radius_ = HUGE_VAL, lowest_low_rad_ = HUGE_VAL;  // of any station
    long flat_from_ = 0;
    std::map<long, Sample> grid_;
    bool peaks_ = true;  // events looks for culminations
    Sample sub_samples_[3];  // the sub-samples of events' three points
    double want_from_ = -HUGE_VAL;  // want_from
    bool wanted_ = true;
    long span_k_ = std::numeric_limits<long>::min();  // the span of span_
    bool span_ok_ = false;
    Quintic span_;
    // Points in chunks that stay where they are as more are added.
    class Points {
    public:
        size_t size() const { return n_; }
        void clear() { n_ = 0; }
        void push_back(const Sample& s) {
            if (n_ / kChunk == chunks_.size()) chunks_.push_back(std::make_unique<Sample[]>(kChunk));
            chunks_[n_ / kChunk][n_ % kChunk] = s;
            ++n_;
        }
        const Sample& operator[](size_t j) const { return chunks_[j / kChunk][j % kChunk]; }

    private:
        static constexpr size_t kChunk = 16;
        std::vector<std::unique_ptr<Sample[]>> chunks_;
        size_t n_ = 0;
    };
    struct Side {
        Points points;
        bool batched = false;  // more are made in batches
    };
    Side sides_[2];
    static constexpr size_t kBeyondBatch = 8;
    struct KeptState {
        bool valid = false;
        double seconds = 0;
        FixedState state;
    };
    static constexpr size_t kKept = 8;
    KeptState kept_[kKept];
    size_t kept_next_ = 0;
    bool failed_ = false;
    double failed_at_ = 0;
    FixedState failure_;
};

void sort_events(std::vector<Event>& ev) {
    // (Mostly in order as found: a culmination comes after the crossing
    // that closes its triple.)
    if (std::is_sorted(ev.begin(), ev.end(), [](const Event& a, const Event& b) { return a.t < b.t; })) return;
    std::stable_sort(ev.begin(), ev.end(), [](const Event& a, const Event& b) { return a.t < b.t; });
}

}  // namespace

SatellitePasses find_passes(const Propagator& model, std::span<const Observer> stations,
                            const PassWindow& w, UtcTime chunk_from, UtcTime chunk_to) {
    PassScratch scratch;
    SatellitePasses out;
    find_passes(model, stations, w, chunk_from, chunk_to, scratch, out);
    return out;
}

void find_passes(const Propagator& model, std::span<const Observer> stations, const PassWindow& w,
                 UtcTime chunk_from, UtcTime chunk_to, PassScratch& scratch, SatellitePasses& out) {
    out.passes.clear();
    out.failed = ModelStatus::Ok;
    out.reason = "";
    out.failed_at = UtcTime{};
    PassScratch::Buffers& room = scratch.buffers();
    Scanner sc(model, stations, w, room);
    const double h = sc.step();
    const double c0 = seconds_between(w.from, chunk_from), c1 = seconds_between(w.from, chunk_to);
    const double window_end = seconds_between(w.from, w.to);
    const bool first_chunk = chunk_from == w.from;
    const long k_first = long(std::floor(c0 / h));
    const long k_last = long(std::ceil(std::min(c1, window_end) / h));
    const double beyond = w.search_beyond_s > 0 ? w.search_beyond_s : pass_search_reach(model.mean_motion_rev_day());
    const long k_limit = long(std::ceil((window_end + beyond) / h));  // sets are looked for up to here
    const long k_back = long(std::floor(-beyond / h));                // rises back to here
    const long day_steps = std::max(1L, long(86400 / h));
    // The triples about k_first - 1 .. k_last hold every event of the chunk
    // (one about k_last may find a rise in the chunk's last step).
    constexpr long kFollowSteps = 4;
    sc.keep_flat(k_first - 1, k_last + 1);
    // The chunk's grid, up to the model's first failure: the time a failing
    // satellite is left out from does not depend on which samples the
    // stations look at.
    sc.fill_flat();

    for (size_t st = 0; st < stations.size(); ++st) {
        // (A station the satellite stays away from has no pass here, nor
        // one in progress at the chunk's ends.)
        if (sc.quiet(st)) continue;
        std::vector<Event>& ev = room.events;
        ev.clear();
        // (In a later chunk, the events before its first rise belong to
        // the passes of the chunk before.)
        sc.want_from(first_chunk ? -HUGE_VAL : c0);
        bool stopped = !sc.events(st, k_first - 1, k_last + 1, ev);
        // Follow a pass of this chunk that is still up at its end to its set:
        // one that rose in the chunk, or (in the first chunk) the one in
        // progress at the window's start. A satellite up all through a later
        // chunk is on a pass of an earlier one, and is not followed again
        // (the work stays in proportion to the window).
        // (Up when the last crossing is a rise of this chunk's.)
        sort_events(ev);
        bool up = false, any_crossing = false;
        for (const Event& e : ev)
            if (e.kind != Event::Peak) {
                up = e.kind == Event::Rise && e.t < c1;
                any_crossing = true;
            }
        if (!any_crossing && first_chunk && !stopped) {
            bool ok;
            up = sc.f_at(st, double(k_last) * h, ok) >= 0 && ok;
        }
        // Up at the chunk's end: the next crossing is the set.
        // (In spans growing from a few steps to a day: most sets come soon.)
        long span = kFollowSteps;
        for (long k = k_last + 1; up && !stopped && k < k_limit;) {
            const size_t before = ev.size();
            const long next = std::min(k + span, k_limit);
            span = std::min(2 * span, day_steps);
            stopped = !sc.events(st, k, next, ev);
            k = next;
            for (size_t i = before; i < ev.size(); ++i)
                if (ev[i].kind == Event::Set) up = false;
        }
        sort_events(ev);

        // Up at the window's start: the pass in progress, its rise looked for before.
        bool open = false;  // a pass is being built from a rise (or from before the searched span)
        bool has_aos = false;
        double aos_t = 0;
        Event aos_event;
        if (first_chunk) {
            bool ok;
            const double f0 = sc.f_at(st, 0, ok);
            if (ok && f0 >= 0) {
                // A rise just before the window lies in the interval [-1, 0] or comes
                // from the triple about 0: the events from the grid before.
                // (In spans growing from a few steps to a day, as the sets are
                // followed.)
                long kb = 0, back_span = kFollowSteps;
                while (kb > k_back) {
                    const long from_k = std::max(kb - back_span, k_back);
                    back_span = std::min(2 * back_span, day_steps);
                    std::vector<Event>& part = room.part;
                    part.clear();
                    // (Only its rise is looked for here: the pass's peaks
                    // before the window are found below once it is known.)
                    const bool ok_part = sc.events(st, from_k, kb, part, false);
                    sort_events(part);
                    bool found = false;
                    for (auto it = part.rbegin(); it != part.rend(); ++it) {
                        if (it->t > 0) continue;
                        if (it->kind == Event::Rise) {
                            has_aos = true;
                            aos_t = it->t;
                            aos_event = *it;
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
                    std::vector<Event>& before = room.before;
                    before.clear();
                    sc.events(st, long(std::floor(aos_t / h)), 0, before);
                    for (const Event& e : before)
                        if (e.kind == Event::Peak && e.t >= aos_t && e.t < 0) ev.push_back(e);
                    sort_events(ev);
                }
            }
        }

        // The passes, from the events in time order.
        double best_f = -3;
        Event best_event;
        bool any_peak = false;
        bool in_progress = open;  // the pass in progress at the window's start
        const auto finish = [&](const Event* los) {
            Pass p;
            p.station = int(st);
            p.has_aos = has_aos;
            if (has_aos) p.aos = sc.point_of(st, aos_event);
            p.has_los = los != nullptr;
            if (los) p.los = sc.point_of(st, *los);
            Event max_event = best_event;
            if (!any_peak) {
                // No culmination found between (a pass cut by the searched span): the higher end.
                const double lo = has_aos ? aos_t : 0, hi = los ? los->t : window_end;
                max_event = Event{Event::Peak,
                                  sc.point(st, lo).elevation_deg >= sc.point(st, hi).elevation_deg ? lo : hi};
            }
            p.max = sc.point_of(st, max_event);
            const Vec3 pos = sc.position_of(max_event);
            p.visibility = visibility_with(sc.station(st), pos, p.max.time, room.sun.at(p.max.time));
            out.passes.push_back(p);
        };
        const bool never_rose_in_span = in_progress && !has_aos;
        // A satellite up all the searched span before the window: its pass
        // is the window's part of it, up to its set, so the window's start
        // (and its end, where the set comes later) count as highest points
        // beside the peaks between.
        const auto window_ends_count = [&](double set_t) {
            for (const double t : {0.0, window_end}) {
                if (t > set_t) continue;
                bool ok;
                const double f = sc.value_at(st, t, Scanner::G, ok);
                if (ok && (!any_peak || f > best_f)) {
                    any_peak = true;
                    best_f = f;
                    best_event = Event{Event::Peak, t, f};
                }
            }
        };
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
                aos_event = e;
                any_peak = false;
                best_f = -3;
            } else if (e.kind == Event::Peak) {
                if (!open) continue;
                // For a satellite up all the searched span, only the window's peaks count.
                if (never_rose_in_span && in_progress && (e.t < 0 || e.t > window_end)) continue;
                if (!any_peak || e.f > best_f) {
                    any_peak = true;
                    best_f = e.f;
                    best_event = e;
                }
            } else {
                if (!open) continue;
                if (never_rose_in_span && in_progress) window_ends_count(e.t);
                finish(&e);
                open = false;
                in_progress = false;
            }
        }
        if (open) {
            if (never_rose_in_span && in_progress) window_ends_count(HUGE_VAL);
            finish(nullptr);
        }
    }
    if (sc.failed()) {
        out.failed = sc.failure().status;
        out.reason = sc.failure().reason;
        out.failed_at = sc.time_of(sc.failed_at());
    }
}

}  // namespace zorp
