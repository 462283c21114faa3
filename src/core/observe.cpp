#include "core/observe.h"

#include <cmath>
#include <cstdint>

#include "core/pi.h"
#include "core/wgs84.h"

namespace zorp {

namespace {

constexpr double kE2 = wgs84::flattening * (2.0 - wgs84::flattening);  // first eccentricity squared

double dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

}  // namespace

Vec3 earth_fixed_of(const Geodetic& g) {
    const double lat = g.latitude_deg * rad_per_deg, lon = g.longitude_deg * rad_per_deg;
    const double sl = std::sin(lat), cl = std::cos(lat);
    const double n = wgs84::radius_km / std::sqrt(1.0 - kE2 * sl * sl);  // prime vertical radius
    const double rxy = (n + g.height_km) * cl;
    return Vec3{rxy * std::cos(lon), rxy * std::sin(lon), (n * (1.0 - kE2) + g.height_km) * sl};
}

Observer make_observer(double latitude_deg, double longitude_east_deg, double altitude_m) {
    Observer o;
    o.where = Geodetic{latitude_deg, longitude_east_deg, altitude_m / 1000.0};
    o.position_km = earth_fixed_of(o.where);
    const double lat = latitude_deg * rad_per_deg, lon = longitude_east_deg * rad_per_deg;
    const double sl = std::sin(lat), cl = std::cos(lat), so = std::sin(lon), co = std::cos(lon);
    o.east = Vec3{-so, co, 0.0};
    o.north = Vec3{-sl * co, -sl * so, cl};
    o.up = Vec3{cl * co, cl * so, sl};
    return o;
}

Geodetic geodetic_of(const Vec3& r) {
    // Bowring's iteration on the parametric (reduced) latitude: it reaches
    // the last digit in two or three passes, from the centre of the Earth
    // out to beyond the Moon.
    const double a = wgs84::radius_km;
    const double b = a * (1.0 - wgs84::flattening);
    const double ep2 = kE2 / (1.0 - kE2);  // second eccentricity squared
    const double p = std::sqrt(r.x * r.x + r.y * r.y);
    Geodetic g;
    g.longitude_deg = std::atan2(r.y, r.x) / rad_per_deg;
    double beta = std::atan2(r.z, (1.0 - wgs84::flattening) * p);
    double lat = 0;
    for (int i = 0; i < 6; ++i) {
        const double sb = std::sin(beta), cb = std::cos(beta);
        const double next = std::atan2(r.z + ep2 * b * sb * sb * sb, p - kE2 * a * cb * cb * cb);
        const bool done = i > 0 && std::fabs(next - lat) < 1e-15;
        lat = next;
        if (done) break;
        beta = std::atan2((1.0 - wgs84::flattening) * std::sin(lat), std::cos(lat));
    }
    const double sl = std::sin(lat), cl = std::cos(lat);
    // Height along the normal, well conditioned at every latitude.
    g.height_km = p * cl + r.z * sl - a * std::sqrt(1.0 - kE2 * sl * sl);
    g.latitude_deg = lat / rad_per_deg;
    return g;
}

namespace {

// The turn by the sidereal angle of sine s and cosine c.
[[gnu::always_inline]] inline StateVector rotate_to_earth_fixed(const StateVector& teme, double s, double c) {
    const Vec3& r = teme.position_km;
    const Vec3& v = teme.velocity_km_s;
    StateVector out;
    out.position_km = Vec3{c * r.x + s * r.y, -s * r.x + c * r.y, r.z};
    // v_fixed = R v - omega x r_fixed, omega along z.
    out.velocity_km_s = Vec3{c * v.x + s * v.y + kEarthRotationRadS * out.position_km.y,
                             -s * v.x + c * v.y - kEarthRotationRadS * out.position_km.x, v.z};
    return out;
}

[[gnu::always_inline]] inline StateVector to_earth_fixed(const StateVector& teme, double gmst) {
    double s, c;
    fast_sin_cos(gmst, s, c);
    return rotate_to_earth_fixed(teme, s, c);
}

[[gnu::always_inline]] inline Topocentric look_from(const Observer& o, const StateVector& sat) {
    const Vec3 d{sat.position_km.x - o.position_km.x, sat.position_km.y - o.position_km.y,
                 sat.position_km.z - o.position_km.z};
    const double e = dot(d, o.east), n = dot(d, o.north), u = dot(d, o.up);
    const double horizontal = std::sqrt(e * e + n * n);
    Topocentric l;
    l.range_km = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    double az = fast_atan2(e, n) * (1.0 / rad_per_deg);
    if (az < 0.0) az += 360.0;
    l.azimuth_deg = az;
    // atan(u / h) is well conditioned up to the zenith (where h = 0 gives 90).
    l.elevation_deg = fast_atan2(u, horizontal) * (1.0 / rad_per_deg);
    l.range_rate_km_s = dot(d, sat.velocity_km_s) / l.range_km;
    return l;
}

}  // namespace

Vec3 teme_to_earth_fixed(const Vec3& r, double gmst) {
    double s, c;
    fast_sin_cos(gmst, s, c);
    return Vec3{c * r.x + s * r.y, -s * r.x + c * r.y, r.z};
}

StateVector teme_to_earth_fixed(const StateVector& teme, double gmst) { return to_earth_fixed(teme, gmst); }

Topocentric look_angles(const Observer& o, const StateVector& sat) { return look_from(o, sat); }

double elevation_deg(const Observer& o, const Vec3& r) {
    const Vec3 d{r.x - o.position_km.x, r.y - o.position_km.y, r.z - o.position_km.z};
    const double e = dot(d, o.east), n = dot(d, o.north), u = dot(d, o.up);
    return fast_atan2(u, std::sqrt(e * e + n * n)) * (1.0 / rad_per_deg);
}

double doppler_shift_hz(double frequency_hz, double range_rate_km_s, double light_speed_km_s) {
    return -frequency_hz * range_rate_km_s / light_speed_km_s;
}

namespace {

// The sidereal angle of gmst_iau82(UtcTime), inline for the hot paths.
[[gnu::always_inline]] inline SiderealTime sidereal_at(UtcTime t) {
    // The turns of the sidereal time: the fraction of the day from 0h UTC
    // (exact, from the whole microseconds), one half, and the expression's
    // seconds, of the days from J2000 (10957.5 days after 1970-01-01) as the
    // microseconds give them directly.
    const SiderealDay day = sidereal_day_of(t);
    const double days_j2000 = day.days_j2000;
    const double seconds = gmst_iau82_seconds(days_j2000);
    const int64_t rest = day.rest_us;
    const double turns = (0.5 + double(rest) * (1.0 / double(kMicrosPerDay))) + seconds * (1.0 / 86400.0);
    // Its sine and cosine from the quarter turns q: 4 turns - q is exact.
    constexpr double kRound = 6755399441055744.0;  // 1.5 * 2^52: adding it rounds to an integer
    const double q = (4.0 * turns + kRound) - kRound;
    SiderealTime g;
    sin_cos_quadrant((4.0 * turns - q) * (pi / 2.0), int64_t(q), g.sin, g.cos);
    // The angle 0..2pi.
    double whole = double(int64_t(turns));
    if (whole > turns) whole -= 1.0;
    g.angle = (turns - whole) * two_pi;
    if (g.angle >= two_pi) g.angle -= two_pi;
    // d(turns)/dt: a turn a day and the derivative of the expression's seconds.
    const double tc = days_j2000 * (1.0 / 36525.0);
    const double seconds_per_century = 8640184.812866 + tc * (2 * 0.093104 - 3 * 6.2e-6 * tc);
    g.rate = (1.0 + seconds_per_century / (36525.0 * 86400.0)) * two_pi / 86400.0;
    return g;
}

// The state in both frames at a UTC time (no look angles).
[[gnu::always_inline]] inline Observation locate_at(const Sgp4Model& model, UtcTime t, Sgp4Mean* mean) {
    // The sidereal angle and its sine and cosine come first, and by a short
    // chain of operations: they do not wait for the orbit, but until they are
    // done the processor holds on to the orbit's first steps as well.
    const SiderealTime g = sidereal_at(t);
    const double gmst = g.angle;
    const double s = g.sin, c = g.cos;

    const Sgp4Result r = model.propagate(model.minutes_since_epoch(t));
    if (r.error != Sgp4Error::None) {
        Observation bad;
        bad.error = r.error;
        bad.gmst_rad = gmst;
        return bad;
    }
    const StateVector teme{r.position_km, r.velocity_km_s};
    const StateVector fixed = rotate_to_earth_fixed(teme, s, c);
    if (mean) *mean = r.mean;
    return Observation{Sgp4Error::None, gmst, teme, fixed, Topocentric{}};
}

}  // namespace

SiderealTime gmst_iau82(UtcTime t) { return sidereal_at(t); }

Observation locate_state(const Sgp4Model& model, UtcTime t) { return locate_at(model, t, nullptr); }

Observation locate_state(const Sgp4Model& model, UtcTime t, Sgp4Mean& mean) { return locate_at(model, t, &mean); }

Observation observe(const Sgp4Model& model, const Observer& o, UtcTime t) {
    Observation ob = locate_at(model, t, nullptr);
    if (ob.error == Sgp4Error::None) ob.look = look_from(o, ob.earth_fixed);
    return ob;
}

}  // namespace zorp
