#include "core/observe.h"

#include <cmath>
#include <cstdint>

namespace zorp {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = kPi / 180.0;
constexpr double kE2 = kWgs84Flattening * (2.0 - kWgs84Flattening);  // first eccentricity squared

double dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

}  // namespace

Vec3 earth_fixed_of(const Geodetic& g) {
    const double lat = g.latitude_deg * kDeg, lon = g.longitude_deg * kDeg;
    const double sl = std::sin(lat), cl = std::cos(lat);
    const double n = kWgs84RadiusKm / std::sqrt(1.0 - kE2 * sl * sl);  // prime vertical radius
    const double rxy = (n + g.height_km) * cl;
    return Vec3{rxy * std::cos(lon), rxy * std::sin(lon), (n * (1.0 - kE2) + g.height_km) * sl};
}

Observer make_observer(double latitude_deg, double longitude_east_deg, double altitude_m) {
    Observer o;
    o.where = Geodetic{latitude_deg, longitude_east_deg, altitude_m / 1000.0};
    o.position_km = earth_fixed_of(o.where);
    const double lat = latitude_deg * kDeg, lon = longitude_east_deg * kDeg;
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
    const double a = kWgs84RadiusKm;
    const double b = a * (1.0 - kWgs84Flattening);
    const double ep2 = kE2 / (1.0 - kE2);  // second eccentricity squared
    const double p = std::sqrt(r.x * r.x + r.y * r.y);
    Geodetic g;
    g.longitude_deg = std::atan2(r.y, r.x) / kDeg;
    double beta = std::atan2(r.z, (1.0 - kWgs84Flattening) * p);
    double lat = 0;
    for (int i = 0; i < 6; ++i) {
        const double sb = std::sin(beta), cb = std::cos(beta);
        const double next = std::atan2(r.z + ep2 * b * sb * sb * sb, p - kE2 * a * cb * cb * cb);
        const bool done = i > 0 && std::fabs(next - lat) < 1e-15;
        lat = next;
        if (done) break;
        beta = std::atan2((1.0 - kWgs84Flattening) * std::sin(lat), std::cos(lat));
    }
    const double sl = std::sin(lat), cl = std::cos(lat);
    // Height along the normal, well conditioned at every latitude.
    g.height_km = p * cl + r.z * sl - a * std::sqrt(1.0 - kE2 * sl * sl);
    g.latitude_deg = lat / kDeg;
    return g;
}

namespace {

// The angle of (x, y) from the x axis, -pi..pi, as atan2(y, x) but from the
// cheaper one-argument arc tangent of a ratio of at most 1.
inline double angle_of(double x, double y) {
    constexpr double kHalfPi = kPi / 2.0;
    if (std::fabs(x) >= std::fabs(y)) {
        if (x == 0.0) return 0.0;  // the origin
        const double a = std::atan(y / x);
        if (x > 0.0) return a;
        return y >= 0.0 ? a + kPi : a - kPi;
    }
    const double a = std::atan(x / y);
    return y > 0.0 ? kHalfPi - a : -kHalfPi - a;
}

[[gnu::always_inline]] inline StateVector to_earth_fixed(const StateVector& teme, double gmst) {
    double s, c;
    fast_sin_cos(gmst, s, c);
    const Vec3& r = teme.position_km;
    const Vec3& v = teme.velocity_km_s;
    StateVector out;
    out.position_km = Vec3{c * r.x + s * r.y, -s * r.x + c * r.y, r.z};
    // v_fixed = R v - omega x r_fixed, omega along z.
    out.velocity_km_s = Vec3{c * v.x + s * v.y + kEarthRotationRadS * out.position_km.y,
                             -s * v.x + c * v.y - kEarthRotationRadS * out.position_km.x, v.z};
    return out;
}

[[gnu::always_inline]] inline Topocentric look_from(const Observer& o, const StateVector& sat) {
    const Vec3 d{sat.position_km.x - o.position_km.x, sat.position_km.y - o.position_km.y,
                 sat.position_km.z - o.position_km.z};
    const double e = dot(d, o.east), n = dot(d, o.north), u = dot(d, o.up);
    const double horizontal = std::sqrt(e * e + n * n);
    Topocentric l;
    l.range_km = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    double az = angle_of(n, e) * (1.0 / kDeg);
    if (az < 0.0) az += 360.0;
    l.azimuth_deg = az;
    // atan(u / h) is well conditioned up to the zenith (where h = 0 gives 90).
    l.elevation_deg = angle_of(horizontal, u) * (1.0 / kDeg);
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
    return angle_of(std::sqrt(e * e + n * n), u) * (1.0 / kDeg);
}

double doppler_shift_hz(double frequency_hz, double range_rate_km_s) {
    return -frequency_hz * range_rate_km_s / kSpeedOfLightKmS;
}

Observation observe(const Sgp4Model& model, const Observer& o, UtcTime t) {
    // The Julian date of the moment, as julian_date() gives it, without its
    // 64-bit divisions: the day found in double arithmetic, then corrected.
    int64_t days = int64_t(double(t.us) * (1.0 / double(kMicrosPerDay)));
    int64_t rest = t.us - days * kMicrosPerDay;
    if (rest < 0) {
        --days;
        rest += kMicrosPerDay;
    } else if (rest >= kMicrosPerDay) {
        ++days;
        rest -= kMicrosPerDay;
    }
    // The sidereal time does not wait for the orbit.
    const double gmst = gmst_iau82(2440587.5 + double(days), double(rest) * (1.0 / double(kMicrosPerDay)));
    const Sgp4Result r = model.propagate(model.minutes_since_epoch(t));
    if (r.error != Sgp4Error::None) {
        Observation bad;
        bad.error = r.error;
        bad.gmst_rad = gmst;
        return bad;
    }
    const StateVector teme{r.position_km, r.velocity_km_s};
    const StateVector fixed = to_earth_fixed(teme, gmst);
    return Observation{Sgp4Error::None, gmst, teme, fixed, look_from(o, fixed)};
}

}  // namespace zorp
