// The observation geometry: stations on WGS-84, the Earth-fixed frame, look
// angles, the sub-satellite point, Doppler, the Sun and the Earth's shadow.
#include "core/pi.h"
#include "core/observe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/sun.h"
#include "formats/tle.h"
#include "real_sets.h"

namespace zorp {
namespace {


Vec3 add(Vec3 a, Vec3 b, double k = 1.0) { return Vec3{a.x + k * b.x, a.y + k * b.y, a.z + k * b.z}; }

TEST(ObserveGeometry, KnownWgs84Point) {
    // skyfield's wgs84.latlon(45, 0).itrs_xyz (see sgp4_reference_values.py).
    const Observer o = make_observer(45.0, 0.0, 0.0);
    EXPECT_NEAR(o.position_km.x, 4517.590878849, 1e-9);
    EXPECT_NEAR(o.position_km.y, 0.0, 1e-12);
    EXPECT_NEAR(o.position_km.z, 4487.348408866, 1e-9);
    // East longitude is positive y; the frame is right-handed east, north, up.
    const Observer e = make_observer(0.0, 90.0, 1000.0);
    EXPECT_NEAR(e.position_km.y, 6379.137, 1e-9);
    EXPECT_NEAR(e.east.x, -1.0, 1e-15);
    EXPECT_NEAR(e.north.z, 1.0, 1e-15);
    EXPECT_NEAR(e.up.y, 1.0, 1e-15);
}

TEST(ObserveGeometry, GeodeticOfKnownPositions) {
    const double b = wgs84::radius_km * (1.0 - wgs84::flattening);
    struct Case {
        Vec3 r;
        double lat, lon, h;
    } cases[] = {
        {{7000, 0, 0}, 0, 0, 7000 - wgs84::radius_km},
        {{0, 7000, 0}, 0, 90, 7000 - wgs84::radius_km},
        {{0, -42164, 0}, 0, -90, 42164 - wgs84::radius_km},
        {{-7000, 0, 0}, 0, 180, 7000 - wgs84::radius_km},
        {{0, 0, 7000}, 90, 0, 7000 - b},
        {{0, 0, -6000}, -90, 0, 6000 - b},
        {{4517.590878849, 0, 4487.348408866}, 45, 0, 0},
    };
    for (const Case& c : cases) {
        const Geodetic g = geodetic_of(c.r);
        EXPECT_NEAR(g.latitude_deg, c.lat, 1e-10) << c.r.x << " " << c.r.y << " " << c.r.z;
        EXPECT_NEAR(g.longitude_deg, c.lon, 1e-10);
        EXPECT_NEAR(g.height_km, c.h, 1e-7);
    }
}

// From the ellipsoid's surface out past the Moon, every latitude: the
// geodetic point of a position made from a geodetic point is that point.
TEST(ObserveGeometry, GeodeticRoundTrip) {
    double worst_lat = 0, worst_h = 0;
    for (double lat = -90.0; lat <= 90.0; lat += 2.5)
        for (double h : {-5.0, 0.0, 0.4, 400.0, 1500.0, 20200.0, 35786.0, 400000.0})
            for (double lon : {-179.9, -75.2, 0.0, 18.4, 137.0}) {
                const Geodetic g = geodetic_of(earth_fixed_of(Geodetic{lat, lon, h}));
                worst_lat = std::max(worst_lat, std::fabs(g.latitude_deg - lat));
                worst_h = std::max(worst_h, std::fabs(g.height_km - h));
                if (std::fabs(lat) < 90.0) {
                    EXPECT_NEAR(g.longitude_deg, lon, 1e-11);
                }
            }
    EXPECT_LT(worst_lat, 1e-11);
    EXPECT_LT(worst_h, 1e-8);
}

// A target placed along the station's own axes: straight up, and due north,
// east, south and west 10 degrees above the horizon; moving away along the
// line of sight it recedes (positive range rate).
TEST(ObserveGeometry, LookAnglesAlongTheLocalAxes) {
    const Observer o = make_observer(52.2, 1.3, 20.0);
    {
        const StateVector overhead{earth_fixed_of(Geodetic{52.2, 1.3, 500.02}), {}};
        const Topocentric l = look_angles(o, overhead);
        EXPECT_NEAR(l.elevation_deg, 90.0, 1e-9);
        EXPECT_NEAR(l.range_km, 500.0, 1e-9);
    }
    const double tan10 = std::tan(10.0 * pi / 180.0);
    struct Case {
        Vec3 dir;
        double az;
    } cases[] = {{o.north, 0.0}, {o.east, 90.0}, {add({}, o.north, -1.0), 180.0}, {add({}, o.east, -1.0), 270.0}};
    for (const Case& c : cases) {
        const Vec3 d = add(c.dir, o.up, tan10);  // unnormalised line of sight
        const double n = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        const Vec3 u{d.x / n, d.y / n, d.z / n};
        const StateVector sat{add(o.position_km, u, 1234.5), Vec3{2.5 * u.x, 2.5 * u.y, 2.5 * u.z}};
        const Topocentric l = look_angles(o, sat);
        const double az = l.azimuth_deg > 359.0 ? l.azimuth_deg - 360.0 : l.azimuth_deg;
        EXPECT_NEAR(az, c.az, 1e-9);
        EXPECT_NEAR(l.elevation_deg, 10.0, 1e-9);
        EXPECT_NEAR(l.range_km, 1234.5, 1e-9);
        EXPECT_NEAR(l.range_rate_km_s, 2.5, 1e-12);
        const StateVector closing{sat.position_km, Vec3{-sat.velocity_km_s.x, -sat.velocity_km_s.y, -sat.velocity_km_s.z}};
        EXPECT_NEAR(look_angles(o, closing).range_rate_km_s, -2.5, 1e-12);
        EXPECT_NEAR(elevation_deg(o, sat.position_km), 10.0, 1e-9);
    }
}

TEST(ObserveGeometry, TemeToEarthFixed) {
    const StateVector teme{{7000.0, 0.0, 100.0}, {0.0, 7.5, 1.0}};
    // At sidereal time 0 the axes coincide; the velocity loses omega x r.
    StateVector f = teme_to_earth_fixed(teme, 0.0);
    EXPECT_EQ(f.position_km.x, 7000.0);
    EXPECT_EQ(f.position_km.y, 0.0);
    EXPECT_NEAR(f.velocity_km_s.y, 7.5 - kEarthRotationRadS * 7000.0, 1e-15);
    EXPECT_EQ(f.velocity_km_s.z, 1.0);
    // At 90 degrees Greenwich has turned a quarter east of the equinox, which
    // then lies at longitude -90.
    f = teme_to_earth_fixed(teme, pi / 2);
    EXPECT_NEAR(f.position_km.x, 0.0, 1e-9);
    EXPECT_NEAR(f.position_km.y, -7000.0, 1e-9);
    EXPECT_NEAR(f.position_km.z, 100.0, 1e-12);
    EXPECT_NEAR(f.velocity_km_s.x, 7.5 - kEarthRotationRadS * 7000.0, 1e-12);
    const Vec3 p = teme_to_earth_fixed(teme.position_km, pi / 2);
    EXPECT_NEAR(p.y, -7000.0, 1e-9);
}

TEST(ObserveGeometry, SiderealTime) {
    // GMST at 2000-01-01 12h UT1 is 18h 41m 50.54841s, the constant of the
    // IAU-82 expression; the whole days of the split do not matter.
    const double g0 = (18.0 + 41.0 / 60.0 + 50.54841 / 3600.0) * 15.0 * pi / 180.0;
    EXPECT_NEAR(gmst_iau82(2451545.0, 0.0), g0, 1e-13);
    EXPECT_NEAR(gmst_iau82(2451544.5, 0.5), g0, 1e-13);
    // Vallado's worked example (Fundamentals of Astrodynamics): 1992 August
    // 20, 12:14 UT1 gives 152.578788 degrees.
    EXPECT_NEAR(gmst_iau82(2448854.5, (12.0 + 14.0 / 60.0) / 24.0) * 180.0 / pi, 152.578788, 1e-6);
    // The rate: 1.0027379093507951 turns a day, so a sidereal day later the
    // same angle (but for the T^2 term's 9e-11 rad in 2023), half of one
    // later the opposite one.
    const double day = 1.0 / (1.0 + 8640184.812866 / (86400.0 * 36525.0));
    const double g = gmst_iau82(2460000.5, 0.25);
    EXPECT_NEAR(gmst_iau82(2460000.5, 0.25 + day), g, 1e-10);
    EXPECT_NEAR(std::remainder(gmst_iau82(2460000.5, 0.25 + day / 2) - g - pi, 2 * pi), 0.0, 1e-10);
    for (double f = 0.0; f < 1.0; f += 0.01) {
        const double x = gmst_iau82(2460000.5, f);
        EXPECT_TRUE(x >= 0.0 && x < 2 * pi) << f;
    }
}

TEST(ObserveGeometry, DopplerShift) {
    EXPECT_NEAR(doppler_shift_hz(145.8e6, 5.0), -145.8e6 * 5.0 / 299792.458, 1e-9);  // receding: lower
    EXPECT_GT(doppler_shift_hz(437.1e6, -7.0), 10000.0);                            // approaching: higher
    EXPECT_EQ(doppler_shift_hz(145.8e6, 0.0), 0.0);
}

// Look angles, range rate and sub-satellite point beside skyfield's
// (sat - wgs84.latlon(...)).at(t).frame_latlon_and_rates(...) and
// wgs84.geographic_position_of(), from sgp4_reference_values.py.
//
// skyfield runs SGP4 on UTC and turns TEME Earth-fixed with the same IAU-82
// sidereal time, but of UT1 from its built-in UT1 - UTC table; station and
// satellite then share its rotations to the celestial frame, which cancel in
// the station-to-satellite vector. With the sidereal time taken at UT1 the
// two agree to 2e-8 deg in azimuth (near the zenith), 5e-10 deg in elevation,
// 3e-9 km in range, 8e-9 km/s in range rate, 8e-9 deg in the sub-satellite
// latitude (skyfield's own iteration stops there) and 2e-9 km in height; the
// tolerances below leave ten times that or more. With UTC for UT1, as observe()
// does, the 0.2 s offset would move a geostationary satellite by 0.6 km.
struct SkyfieldLook {
    int set;
    double lat, lon, alt_m;
    const char* utc;
    double dut1;
    double az, el, range, range_rate, sub_lat, sub_lon, height;
};
const SkyfieldLook kLooks[] = {
    {0, 52.2, 1.3, 20.0, "2018-01-21T03:00:00Z", 0.206709250, 112.604022312, -70.339636458, 12430.822488015, 2.263320378157, -50.4126483778, 118.5341253211, 423.360864167},
    {0, 52.2, 1.3, 20.0, "2018-01-21T17:41:30Z", 0.206294210, 54.844218862, -20.676471959, 5495.497379599, 4.862471697557, 51.6260446335, 86.0147667465, 409.063820218},
    {0, -33.9, 18.4, 10.0, "2018-01-22T19:05:12Z", 0.205478426, 191.256740943, -46.900779261, 9886.996078288, -2.898275830623, -47.7360151036, -144.8728320366, 422.684848956},
    {1, 52.2, 1.3, 20.0, "2018-01-21T08:15:00Z", 0.206560938, 75.261911845, -50.703576292, 10926.418950852, -3.858742676035, -4.6791633860, 112.9481610653, 846.034051867},
    {1, 64.8, -147.7, 130.0, "2018-01-23T21:40:00Z", 0.204486453, 106.187493098, -10.166166372, 4707.124540466, -6.259510212812, 38.1974103115, -96.1910375519, 847.333445933},
    {2, 52.2, 1.3, 20.0, "2018-01-20T12:00:00Z", 0.207053150, 298.057993382, 24.951220375, 31052.207526177, -1.815497209789, 43.3710378406, -85.2857231674, 27851.091030792},
    {2, -33.9, 18.4, 10.0, "2018-01-24T02:30:45Z", 0.204297104, 266.220807999, -44.894053027, 15111.078303628, 4.493121226108, 9.1416939662, -91.8774006197, 5155.150928957},
    {2, 64.8, -147.7, 130.0, "2018-01-21T23:59:59Z", 0.206116008, 312.268360693, 16.601471274, 30737.380968977, -1.860050069003, 41.9784845725, 94.5582376576, 26742.045579422},
    {3, 52.2, 1.3, 20.0, "2018-01-21T00:00:00Z", 0.206794000, 259.265761202, -0.461308604, 41724.451999945, -0.000051613732, -0.0161935936, -75.1863558384, 35782.115778580},
    {3, -33.9, 18.4, 10.0, "2018-01-25T06:07:08Z", 0.203183105, 267.976950333, -11.519140794, 42975.167247060, 0.000419679856, 0.0210049900, -75.2069179709, 35788.709284705},
    {3, 0.0, -75.2, 0.0, "2018-01-22T12:34:56Z", 0.205695701, 342.473995372, 89.980238131, 35790.354841604, -0.000167253800, 0.0160104380, -75.2050509425, 35790.354521271},
};
const auto& kSets = test::kRealSets;

TEST(ObserveSkyfield, LookAnglesAndSubpoint) {
    for (const SkyfieldLook& s : kLooks) {
        SCOPED_TRACE(std::string(s.utc) + " set " + std::to_string(s.set));
        ElementSet e;
        ASSERT_TRUE(parse_tle_lines(kSets[s.set][0], kSets[s.set][1], e).ok);
        const Sgp4Model model(e);
        const Observer o = make_observer(s.lat, s.lon, s.alt_m);
        UtcTime t;
        ASSERT_TRUE(parse_iso8601(s.utc, t));
        const Sgp4Result r = model.propagate(model.minutes_since_epoch(t));
        ASSERT_EQ(r.error, Sgp4Error::None);
        const JulianDate jd = julian_date(t);
        const double gmst_ut1 = gmst_iau82(jd.whole, jd.fraction + s.dut1 / 86400.0);
        const StateVector fixed = teme_to_earth_fixed(StateVector{r.position_km, r.velocity_km_s}, gmst_ut1);
        const Topocentric l = look_angles(o, fixed);
        EXPECT_NEAR(l.azimuth_deg, s.az, 1e-6);
        EXPECT_NEAR(l.elevation_deg, s.el, 1e-6);
        EXPECT_NEAR(l.range_km, s.range, 1e-5);
        EXPECT_NEAR(l.range_rate_km_s, s.range_rate, 1e-7);
        const Geodetic sub = geodetic_of(fixed.position_km);
        EXPECT_NEAR(sub.latitude_deg, s.sub_lat, 1e-7);
        EXPECT_NEAR(sub.longitude_deg, s.sub_lon, 1e-7);
        EXPECT_NEAR(sub.height_km, s.height, 1e-5);

        // observe() is the same chain on UTC.
        const Observation ob = observe(model, o, t);
        ASSERT_EQ(ob.error, Sgp4Error::None);
        EXPECT_NEAR(ob.gmst_rad, gmst_iau82(jd.whole, jd.fraction), 1e-12);
        const Topocentric lu = look_angles(o, teme_to_earth_fixed(StateVector{r.position_km, r.velocity_km_s},
                                                                 gmst_iau82(jd.whole, jd.fraction)));
        EXPECT_NEAR(ob.look.azimuth_deg, lu.azimuth_deg, 1e-9);
        EXPECT_NEAR(ob.look.elevation_deg, lu.elevation_deg, 1e-9);
        EXPECT_NEAR(ob.look.range_km, lu.range_km, 1e-8);
        EXPECT_NEAR(ob.look.range_rate_km_s, lu.range_rate_km_s, 1e-11);
        EXPECT_EQ(ob.teme.position_km.x, r.position_km.x);
    }
}

TEST(ObserveSkyfield, ObserveReportsTheModelsError) {
    ElementSet e;
    ASSERT_TRUE(parse_tle_lines(kSets[0][0], kSets[0][1], e).ok);
    e.eccentricity = 1.2;
    const Sgp4Model bad(e);
    UtcTime t;
    ASSERT_TRUE(parse_iso8601("2018-01-21T00:00:00Z", t));
    EXPECT_EQ(observe(bad, make_observer(0, 0, 0), t).error, Sgp4Error::MeanEccentricity);
}

// --- the Sun

JulianDate jd_of(const char* iso) {
    UtcTime t;
    EXPECT_TRUE(parse_iso8601(iso, t)) << iso;
    return julian_date(t);
}

TEST(Sun, MeeusWorkedExample) {
    // Meeus, Astronomical Algorithms, example 25.b (VSOP87): 1992 October
    // 13.0 TD: apparent RA 13h13m30.749s, declination -7 deg 47' 01.74",
    // distance 0.99760775 AU. (TD - UT was 59 s then.)
    const SunPosition s = sun_position(JulianDate{2448908.5, -59.0 / 86400.0});
    EXPECT_NEAR(s.right_ascension_deg, (13.0 + 13.0 / 60.0 + 30.749 / 3600.0) * 15.0, 0.01);
    EXPECT_NEAR(s.declination_deg, -(7.0 + 47.0 / 60.0 + 1.74 / 3600.0), 0.01);
    EXPECT_NEAR(s.distance_au, 0.99760775, 1e-4);
    const double r = std::sqrt(s.position_km.x * s.position_km.x + s.position_km.y * s.position_km.y +
                               s.position_km.z * s.position_km.z);
    EXPECT_NEAR(r, s.distance_au * kAstronomicalUnitKm, 1e-3);
    EXPECT_NEAR(std::asin(s.position_km.z / r) * 180.0 / pi, s.declination_deg, 1e-12);
    EXPECT_NEAR(std::atan2(s.position_km.y, s.position_km.x) * 180.0 / pi + 360.0, s.right_ascension_deg, 1e-9);
}

// The equinoxes and solstices of 2000 and 2024 as published (to the minute,
// UTC): the apparent longitude is a multiple of 90 degrees there.
TEST(Sun, EquinoxesAndSolstices) {
    // Distances: near perihelion early in January, aphelion early in July.
    struct Case {
        const char* utc;
        double longitude, declination, distance_au;
    } cases[] = {
        {"2000-03-20T07:35:00Z", 0, 0, 0.9960},         {"2000-06-21T01:48:00Z", 90, 23.4393, 1.0163},
        {"2000-09-22T17:28:00Z", 180, 0, 1.0036},       {"2000-12-21T13:37:00Z", 270, -23.4393, 0.9838},
        {"2024-03-20T03:06:00Z", 0, 0, 0.9960},         {"2024-06-20T20:51:00Z", 90, 23.4362, 1.0163},
        {"2024-09-22T12:44:00Z", 180, 0, 1.0036},       {"2024-12-21T09:20:00Z", 270, -23.4362, 0.9838},
    };
    for (const Case& c : cases) {
        const SunPosition s = sun_position(jd_of(c.utc));
        double dl = s.ecliptic_longitude_deg - c.longitude;
        if (dl > 180.0) dl -= 360.0;
        EXPECT_NEAR(dl, 0.0, 0.01) << c.utc;
        EXPECT_NEAR(s.declination_deg, c.declination, 0.01) << c.utc;
        EXPECT_NEAR(s.distance_au, c.distance_au, 0.001) << c.utc;
    }
}

TEST(Sun, CylindricalShadow) {
    const Vec3 sun{kAstronomicalUnitKm, 0, 0};
    struct Case {
        Vec3 sat;
        bool eclipsed;
    } cases[] = {
        {{-7000, 0, 0}, true},    {{7000, 0, 0}, false},       {{0, 7000, 0}, false},
        {{-7000, 6000, 0}, true}, {{-7000, 6400, 0}, false},   {{-42164, 0, 6370}, true},
        {{-42164, 0, 6390}, false}, {{-400000, -3000, 3000}, true}, {{-1, 0, 0}, true},
    };
    for (const Case& c : cases) EXPECT_EQ(in_earth_shadow(c.sat, sun), c.eclipsed) << c.sat.x << " " << c.sat.y << " " << c.sat.z;

    // The real Sun: a satellite opposite to it is in the shadow, one toward it is lit.
    const SunPosition s = sun_position(jd_of("2026-12-21T10:00:00Z"));
    const double n = s.distance_au * kAstronomicalUnitKm;
    const Vec3 u{s.position_km.x / n, s.position_km.y / n, s.position_km.z / n};
    EXPECT_TRUE(in_earth_shadow(Vec3{-7000 * u.x, -7000 * u.y, -7000 * u.z}, s.position_km));
    EXPECT_FALSE(in_earth_shadow(Vec3{7000 * u.x, 7000 * u.y, 7000 * u.z}, s.position_km));
}

}  // namespace
}  // namespace zorp
