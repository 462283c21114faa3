/*
 * Checks the classic orbit model stage by stage, from an element set to what a station sees.
 * make_classic_satellite derives the values that stay fixed for a set, update_orbit_state carries
 * the orbit to a day number, satellite_position solves Kepler's equation for that state, and
 * classic_look_angles turns the position into angles and range. The same day number has to go to
 * the second and third stage. Expected values come from orbit geometry and from figures worked out
 * by hand, and the last group covers the angle functions and the station geometry that the look
 * angles rest on.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "classic_fixture.h"
#include "core/calendar.h"
#include "core/classic_model.h"

namespace zorp {
namespace {

using test::elements;
using test::evaluate;

// Stops after the second stage, so the drift and phase tests need neither a station nor a solution
// of Kepler's equation.
OrbitState orbit_at(const ClassicElements& e, double day_number) {
    return update_orbit_state(make_classic_satellite(e), day_number);
}

// A faster mean motion means a smaller orbit: 14.2 revolutions a day lie about 825 km up. One
// revolution per sidereal day, 1.00273791 a day, gives the geostationary distance of 6.611 Earth
// radii.
TEST(UpdateOrbitState, SemiMajorAxisFromMeanMotion) {
    EXPECT_NEAR(make_classic_satellite(elements(14.2)).semi_major_axis - earth_radius, 825.29, 0.005);
    EXPECT_NEAR(make_classic_satellite(elements(1.00273791)).semi_major_axis / earth_radius, 6.611,
                0.0005);
}

// The node moves by minus the drift rate times the cosine of the inclination: -6.49929 * cos(98.7)
// is 0.98309 degrees a day, close to the Sun's own daily motion. The perigee moves by half the
// drift rate times 5 cos² i - 1, which is -2.87789 here.
TEST(UpdateOrbitState, NodeAndPerigeeDriftOfASunSynchronousOrbit) {
    ClassicElements e = elements();  // mean motion 14.2, e = 0, inclination 98.7
    e.raan = 10;
    e.arg_perigee = 20;
    EXPECT_NEAR(make_classic_satellite(e).drift_rate, 6.49929, 0.00001);
    OrbitState o = orbit_at(e, e.epoch_day + 1);
    EXPECT_NEAR(o.raan_now - 10, 0.98309, 0.00001);
    EXPECT_NEAR(o.arg_perigee_now - 20, -2.87789, 0.00001);

    // Before the epoch the drifts run backwards; the angles are not reduced.
    o = orbit_at(e, e.epoch_day - 100);
    // A hundred days back the node has moved by -98.309 degrees and stays at about -88.3, so code
    // that uses these angles must accept values outside 0 to 360.
    EXPECT_NEAR(o.raan_now, 10 - 98.309, 0.001);
    EXPECT_NEAR(o.arg_perigee_now, 20 + 287.789, 0.001);
}

// The node drift follows cos i and vanishes at 90 degrees; the perigee drift follows 5 cos² i - 1
// and vanishes near 63.435. That second angle is rounded, so its tolerance is much wider after the
// ten days.
TEST(UpdateOrbitState, DriftsVanishAtTheirCriticalInclinations) {
    EXPECT_NEAR(orbit_at(elements(14.2, 0, 90), 110).raan_now, 0, 1e-12);
    EXPECT_NEAR(orbit_at(elements(14.2, 0, 63.435), 110).arg_perigee_now, 0, 0.001);
}

// With no time elapsed the drift terms are exactly zero, which is why node and perigee are
// compared without a tolerance. The phase divides a revolution into 256 steps and rounds down: 45
// degrees gives 32, and 359.9 gives 255 rather than 256.
TEST(UpdateOrbitState, AtTheEpochGivesTheElementSet) {
    for (double ma : {0.0, 45.0, 90.0, 180.0, 359.9}) {
        ClassicElements e = elements(14.2, 0.01);
        e.raan = 123.4;
        e.arg_perigee = 271.5;
        e.mean_anomaly = ma;
        const OrbitState o = orbit_at(e, e.epoch_day);
        EXPECT_EQ(o.raan_now, 123.4) << ma;
        EXPECT_EQ(o.arg_perigee_now, 271.5) << ma;
        EXPECT_EQ(o.orbit_number, 1000) << ma;
        EXPECT_EQ(o.phase, static_cast<int16_t>(std::floor(ma / 360 * 256))) << ma;
        EXPECT_NEAR(o.mean_anomaly_now, deg_to_rad(ma), 1e-12) << ma;
    }
}

TEST(UpdateOrbitState, OrientationVectorsAreOrthonormal) {
    ClassicElements e = elements(14.2, 0, 51.6);
    e.raan = 200;
    e.arg_perigee = 75;
    // Some days after the epoch the drifted angles enter the vectors too, not just the angles of
    // the element set.
    const OrbitState o = orbit_at(e, e.epoch_day + 3.7);
    auto dot = [](const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
    EXPECT_NEAR(dot(o.p_vec, o.p_vec), 1, 1e-14);
    EXPECT_NEAR(dot(o.q_vec, o.q_vec), 1, 1e-14);
    EXPECT_NEAR(dot(o.p_vec, o.q_vec), 0, 1e-14);
    // p x q is the orbit normal, whose tilt from the pole is the inclination.
    const double normal_z = o.p_vec.x * o.q_vec.y - o.p_vec.y * o.q_vec.x;
    EXPECT_NEAR(normal_z, std::cos(deg_to_rad(51.6)), 1e-14);
}

// Revolutions are counted from perigee, not from the node; the argument of perigee of 40 degrees
// would make a count from the node turn over at another time. At 14.2 revolutions a day, 0.75 of a
// revolution takes about 76 minutes.
TEST(UpdateOrbitState, OrbitNumberAndPhaseTurnOverAtPerigee) {
    ClassicElements e = elements(14.2, 0.1);
    e.mean_anomaly = 90;  // a quarter revolution after perigee at the epoch
    e.arg_perigee = 40;
    // The next perigee passage, 0.75 revolutions after the epoch.
    const double t_perigee = e.epoch_day + 0.75 / e.mean_motion;
    // One second is about 0.04 of a phase step, so the two evaluations fall into the last and the
    // first step around the passage.
    const double one_second = 1 / 86400.0;

    const OrbitState before = orbit_at(e, t_perigee - one_second);
    EXPECT_EQ(before.orbit_number, 1000);
    EXPECT_EQ(before.phase, 255);
    EXPECT_GT(before.mean_anomaly_now, 6.2);

    const OrbitState after = orbit_at(e, t_perigee + one_second);
    EXPECT_EQ(after.orbit_number, 1001);
    EXPECT_EQ(after.phase, 0);
    EXPECT_LT(after.mean_anomaly_now, 0.01);
}

// Before the epoch the revolution count has to round down, not towards zero. At -0.01 days it is
// -0.142, which gives orbit -1 and a remaining 0.858 of a revolution, phase 219. Rounding towards
// zero would give orbit 0 and a negative phase.
TEST(UpdateOrbitState, PhaseStaysInRangeBeforeTheEpoch) {
    ClassicElements e = elements();
    e.epoch_orbit = 0;
    for (double dt : {-0.01, -0.5, -3.3, -100.07}) {
        const OrbitState o = orbit_at(e, e.epoch_day + dt);
        EXPECT_EQ(o.orbit_number, static_cast<int32_t>(std::floor(dt * e.mean_motion))) << dt;
        EXPECT_GE(o.phase, 0) << dt;
        EXPECT_LE(o.phase, 255) << dt;
        EXPECT_GE(o.mean_anomaly_now, 0) << dt;
        EXPECT_LT(o.mean_anomaly_now, 2 * pi) << dt;
    }
}

// With eccentricity 0 the eccentric anomaly equals the mean anomaly, so the starting value already
// solves the equation. No correction touches it, and the radius is exactly the semi-major axis;
// hence the comparisons without a tolerance.
TEST(SatellitePosition, CircularOrbitStopsAtTheFirstTest) {
    const ClassicSatellite sat = make_classic_satellite(elements(14.2, 0));
    const OrbitState o = update_orbit_state(sat, 100.123);
    const PositionState p = satellite_position(sat, o, 100.123);
    EXPECT_EQ(p.kepler_corrections, 0);
    EXPECT_EQ(p.ecc_anomaly, o.mean_anomaly_now);
    EXPECT_EQ(p.sat_radius, sat.semi_major_axis);
    EXPECT_NEAR(sat_height(p.sat_radius), 825.29, 0.005);
}

TEST(SatellitePosition, SolvesKeplersEquationForEllipses) {
    for (double ecc : {0.001, 0.3, 0.7, 0.95}) {
        const ClassicSatellite sat = make_classic_satellite(elements(2.0, ecc));
        for (int k = 0; k < 100; ++k) {
            // At two revolutions a day, 100 steps of 0.00513 days cover slightly more than one
            // revolution, so perigee and apogee are both passed for each eccentricity.
            const double d = 100 + k * 0.00513;
            const OrbitState o = update_orbit_state(sat, d);
            const PositionState p = satellite_position(sat, o, d);
            const double E = p.ecc_anomaly;
            // The solution is put back into Kepler's equation, so the check does not depend on how
            // the iteration got there.
            EXPECT_LT(std::fabs(E - ecc * std::sin(E) - o.mean_anomaly_now), 1e-6) << ecc << " " << k;
            EXPECT_LE(p.kepler_corrections, max_kepler_corrections);
            // The stored sine, cosine and denominator belong to the final E.
            EXPECT_EQ(p.sin_ecc, std::sin(E));
            EXPECT_EQ(p.cos_ecc, std::cos(E));
            // Values left over from the step before the last correction would fail these exact
            // comparisons.
            EXPECT_EQ(p.kepler_denominator, 1 - ecc * std::cos(E));
            // Perigee and apogee bound the distance.
            const double a = sat.semi_major_axis;
            EXPECT_GE(p.sat_radius, a * (1 - ecc) - 1e-6);
            EXPECT_LE(p.sat_radius, a * (1 + ecc) + 1e-6);
            const Vec3& r = p.sat_inertial;
            // For any E the coordinates in the orbit plane give the distance a (1 - e cos E), so
            // turning them into the inertial frame must keep that length. The tolerance grows with
            // the size of the orbit.
            EXPECT_NEAR(std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z), p.sat_radius, 1e-6 * a);
        }
    }
}

TEST(SatellitePosition, StopsAfterTheLastAllowedCorrection) {
    // A mean anomaly that never converges: the iteration ends after the
    // allowed corrections with the values of its final E.
    const ClassicSatellite sat = make_classic_satellite(elements(14.2, 0.5));
    OrbitState o = update_orbit_state(sat, 100);
    // A comparison with a NaN is false, so the error never counts as small enough and the
    // correction limit alone can end the loop.
    o.mean_anomaly_now = std::numeric_limits<double>::quiet_NaN();
    const PositionState p = satellite_position(sat, o, 100);
    EXPECT_EQ(p.kepler_corrections, max_kepler_corrections);
    EXPECT_TRUE(std::isnan(p.kepler_error));
}

// The cases reach almost parabolic and parabolic orbits, extreme mean motions and times up to a
// billion days from the epoch. The positions are not judged; what must hold is that the iteration
// keeps its limit and the phase stays from 0 to 255.
TEST(SatellitePosition, OddElementsNeitherHangNorCrash) {
    const struct {
        double mean_motion, eccentricity;
    } cases[] = {{14.2, 0.999999}, {14.2, 0.9999999999}, {1e6, 0.1}, {1e-9, 0.0}, {14.2, 1.0}};
    const StationGeometry g = derive_station_geometry(1.3f, 52.2f, 20);
    for (const auto& c : cases) {
        for (double dt : {0.0, 0.37, 1e6, -1e9}) {
            const ClassicObservation ob = evaluate(elements(c.mean_motion, c.eccentricity), g, 100 + dt);
            EXPECT_LE(ob.position.kepler_corrections, max_kepler_corrections);
            EXPECT_GE(ob.orbit.phase, 0);
            EXPECT_LE(ob.orbit.phase, 255);
        }
    }
}

TEST(SatellitePosition, SiderealAngleTurnsOncePerSiderealDay) {
    const ClassicSatellite sat = make_classic_satellite(elements());
    EXPECT_EQ(sat.year_start_angle, year_start_sidereal(2026));
    const auto angle = [&](double d) {
        return satellite_position(sat, update_orbit_state(sat, d), d).sidereal_angle;
    };
    const double start = angle(1.0);
    // The rate is in turns per day, so its inverse is the length of one sidereal day, after which
    // the angle reduced to a single turn must repeat.
    const double later = angle(1.0 + 1 / sidereal_rate);
    EXPECT_NEAR(later, start, 1e-9);
    EXPECT_GE(later, 0);
    EXPECT_LT(later, 2 * pi);
    // The epoch year's angle is taken by its full year (a 1998 set is not 2098).
    ClassicElements old = elements();
    old.epoch_year = 98;
    EXPECT_EQ(make_classic_satellite(old).year_start_angle, year_start_sidereal(1998));
}

TEST(Evaluation, SatelliteOnTheSiderealDayKeepsItsLongitude) {
    ClassicElements e = elements(1.00273791, 0, 0);
    e.raan = 30;
    const StationGeometry g = derive_station_geometry(1.3f, 52.2f, 20);
    const double start = evaluate(e, g, e.epoch_day).look.ssp_west_lon_deg;
    for (int hour = 1; hour <= 24; ++hour) {
        const ClassicObservation ob = evaluate(e, g, e.epoch_day + hour / 24.0);
        const double diff = std::fabs(ob.look.ssp_west_lon_deg - start);
        // Longitudes just either side of 0 and 360 are neighbours, so the shorter way round the
        // circle is compared.
        EXPECT_LT(std::fmin(diff, 360 - diff), 0.1) << hour;
        EXPECT_NEAR(ob.look.ssp_lat_deg, 0, 1e-9) << hour;
        EXPECT_NEAR(sat_height(ob.position.sat_radius), 6.611 * earth_radius - earth_radius, 5) << hour;
    }
}

TEST(Evaluation, SubSatelliteLatitudeReachesTheInclination) {
    for (double incl : {30.0, 51.6, 98.7, 150.0}) {
        ClassicElements e = elements(15.0, 0.001, incl);
        e.arg_perigee = 10;
        const StationGeometry g = derive_station_geometry(0, 0, 0);
        // The extremes start at the wrong ends so that the first sample replaces both.
        double lo = 90, hi = -90;
        for (int k = 0; k < 4000; ++k) {
            // 4000 samples spread over one revolution are 0.09 degrees apart, close enough to
            // catch the turning points within the tolerance.
            const ClassicObservation ob = evaluate(e, g, e.epoch_day + k / 4000.0 / e.mean_motion);
            lo = std::min(lo, ob.look.ssp_lat_deg);
            hi = std::max(hi, ob.look.ssp_lat_deg);
        }
        // A retrograde orbit reaches 180 degrees minus its inclination: 98.7 gives 81.3, and 150
        // gives 30.
        const double limit = std::min(incl, 180 - incl);
        EXPECT_NEAR(hi, limit, 0.05) << incl;
        EXPECT_NEAR(lo, -limit, 0.05) << incl;
    }
}

TEST(Evaluation, SatelliteAboveTheStationIsAtTheZenith) {
    // An equatorial orbit seen from a station on the equator: at its highest
    // the satellite is straight overhead and the range is its height.
    const ClassicElements e = elements(14.2, 0, 0);
    const StationGeometry g = derive_station_geometry(75, 0, 0);
    double best_elevation = -90, range_at_best = 0, height_at_best = 0;
    // The ground turns along with the satellite, leaving about 13.2 turns a day relative to the
    // station. 86400 / 13 steps of one second therefore cover a little more than one turn, and the
    // highest point cannot be missed.
    for (int k = 0; k < 86400 / 13; ++k) {  // one turn relative to the ground
        const ClassicObservation ob = evaluate(e, g, e.epoch_day + k / 86400.0);
        if (ob.look.elevation_deg > best_elevation) {
            best_elevation = ob.look.elevation_deg;
            range_at_best = ob.look.range_km;
            height_at_best = sat_height(ob.position.sat_radius);
        }
    }
    // The satellite moves 0.055 degrees a second as seen from the Earth's centre, so the best
    // sample can be half of that off. From 825 km below this looks like about 0.24 degrees, which
    // 89.5 allows for.
    EXPECT_GT(best_elevation, 89.5);
    EXPECT_NEAR(range_at_best, height_at_best, 0.1);
}

// ---- Look angles -------------------------------------------------------------

// Station-centred directions for a station at geodetic latitude `lat_deg` and
// west longitude `west_deg`, in the Earth-fixed frame.
struct LocalFrame {
    Vec3 up, north, east;
};

LocalFrame local_frame(double lat_deg, double west_deg) {
    // East longitude is the negative of west longitude. The latitude is geodetic, so up is the
    // normal of the ellipsoid and not the line from the Earth's centre.
    const double phi = deg_to_rad(lat_deg), lam = deg_to_rad(-west_deg);
    return {{std::cos(phi) * std::cos(lam), std::cos(phi) * std::sin(lam), std::sin(phi)},
            {-std::sin(phi) * std::cos(lam), -std::sin(phi) * std::sin(lam), std::cos(phi)},
            {-std::sin(lam), std::cos(lam), 0}};
}

// The look angles of a satellite at the station plus the given local offsets (km).
LookAngles look_from(const StationGeometry& g, const LocalFrame& f, double up, double north,
                     double east) {
    const Vec3 s{g.station_x + up * f.up.x + north * f.north.x + east * f.east.x,
                 g.station_y + up * f.up.y + north * f.north.y + east * f.east.y,
                 g.station_z + up * f.up.z + north * f.north.z + east * f.east.z};
    // The distance from the Earth's centre is passed separately and has to match the vector,
    // because the sub-satellite latitude is taken from the ratio of the two.
    return classic_look_angles(s, std::sqrt(s.x * s.x + s.y * s.y + s.z * s.z), g);
}

TEST(LookAngles, AzimuthAndElevationOfKnownDirections) {
    // Both values are floats so that the station geometry and the local frame start from the same
    // rounded angles.
    const float lat = 52.2f, west = 1.3f;
    const StationGeometry g = derive_station_geometry(west, lat, 50);
    const LocalFrame f = local_frame(lat, west);
    const struct {
        double up, north, east;
        double azimuth, elevation;
    } cases[] = {
        {500, 0, 0, -1, 90},        // straight overhead (azimuth not checked)
        {100, 1000, 0, 0, 5.7106},  // north
        {100, 0, 1000, 90, 5.7106},
        {100, -1000, 0, 180, 5.7106},
        {100, 0, -1000, 270, 5.7106},
        {1000, 1000, 1000, 45, 35.2644},
        {-300, -500, 500, 135, -23.0},  // below the horizon
    };
    for (const auto& c : cases) {
        const LookAngles la = look_from(g, f, c.up, c.north, c.east);
        const double expected_range = std::sqrt(c.up * c.up + c.north * c.north + c.east * c.east);
        EXPECT_NEAR(la.range_km, expected_range, 1e-6) << c.north << " " << c.east;
        // Straight overhead no direction is defined, and the -1 in the table marks that case.
        if (c.azimuth >= 0) {
            EXPECT_NEAR(la.azimuth, c.azimuth, 1e-4) << c.north << " " << c.east;
        }
        // The elevation follows from the offsets alone: 100 up and 1000 across give the arctangent
        // of 0.1, 5.7106 degrees.
        EXPECT_NEAR(la.elevation, rad_to_deg(std::asin(c.up / expected_range)), 1e-4)
            << c.north << " " << c.east;
        // The table's figures are rounded, -23.0 standing for about -22.99, so this second check
        // is looser and guards the table itself.
        EXPECT_NEAR(la.elevation, c.elevation, 0.1) << c.north << " " << c.east;
    }
}

TEST(LookAngles, RoundedValuesAreHeldInSinglePrecision) {
    const StationGeometry g = derive_station_geometry(1.3f, 52.2f, 50);
    // The uneven offsets give an elevation that a float cannot hold exactly. With round ones the
    // last check could fail although the double field keeps its full precision.
    const LookAngles la = look_from(g, local_frame(52.2, 1.3), 123.456789, 654.321, -98.7654321);
    EXPECT_EQ(la.elevation, static_cast<float>(la.elevation_deg));
    EXPECT_EQ(la.azimuth, static_cast<float>(la.azimuth_deg));
    EXPECT_EQ(la.ssp_lat, static_cast<float>(la.ssp_lat_deg));
    EXPECT_EQ(la.ssp_west_lon, static_cast<float>(la.ssp_west_lon_deg));
    EXPECT_NE(la.elevation_deg, static_cast<double>(la.elevation));
}

// West longitude is 360 degrees minus the east angle, so Greenwich comes out as 360 and not as 0.
// For x = r / 2 and y = -r / 2 the east angle is 315, which gives 45 West.
TEST(LookAngles, SubSatellitePointAsWestLongitude) {
    const StationGeometry g = derive_station_geometry(0, 0, 0);
    const double r = 7000;
    const struct {
        double x, y, z;
        float west_lon, lat;
    } cases[] = {
        {0, r, 0, 270, 0},   // 90 degrees East
        {0, -r, 0, 90, 0},   // 90 degrees West
        {r, 0, 0, 360, 0},   // Greenwich
        {-r, 0, 0, 180, 0},
        {r / 2, -r / 2, r / std::sqrt(2.0), 45, 45},
        {0, 0, r, 270, 90},  // over the North Pole: x = 0 counts as 90 East
        {0, 0, -r, 270, -90},
    };
    for (const auto& c : cases) {
        const LookAngles la =
            classic_look_angles({c.x, c.y, c.z}, std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z), g);
        EXPECT_FLOAT_EQ(la.ssp_west_lon, c.west_lon) << c.x << " " << c.y;
        EXPECT_NEAR(la.ssp_lat, c.lat, 1e-5) << c.x << " " << c.y << " " << c.z;
    }
}

TEST(LookAngles, SinesRoundedPastOneGiveRightAngles) {
    // Over the pole and at the zenith a ratio can come out a hair above 1.
    const StationGeometry g = derive_station_geometry(0, 0, 0);
    // The radius is one double below 7000, so 7000 divided by it exceeds 1 by rounding alone.
    // Without the clamp in arcsine the latitude would be NaN instead of 90.
    const double radius = std::nextafter(7000.0, 0.0);
    EXPECT_EQ(classic_look_angles({0, 0, 7000}, radius, g).ssp_lat, 90.0f);
    const LookAngles south = classic_look_angles({0, 0, -7000}, radius, g);
    EXPECT_EQ(south.ssp_lat, -90.0f);
    EXPECT_FALSE(std::isnan(south.elevation));
}

// A falling range raises the received frequency, so the shift has the opposite sign of the range
// rate: 145 MHz at -1 km/s gives 145e6 / 299792.458 = 483.67 Hz. It is linear in both frequency
// and rate, with no limit on the speed, as the huge last rate shows.
TEST(DopplerHz, ShiftOfAnApproachingBeacon) {
    EXPECT_NEAR(doppler_shift_hz(145 * 1e6, -1, light_speed), 483.67, 0.005);
    EXPECT_NEAR(doppler_shift_hz(2400 * 1e6, -1, light_speed), doppler_shift_hz(145 * 1e6, -1, light_speed) * 2400 / 145, 1e-9);
    EXPECT_EQ(doppler_shift_hz(0 * 1e6, -1, light_speed), 0);
    EXPECT_NEAR(doppler_shift_hz(145 * 1e6, 2, light_speed), -967.34, 0.01);
    EXPECT_NEAR(doppler_shift_hz(145 * 1e6, -900000000, light_speed), 4.353e11, 0.001e11);
}

// ---- Observer geometry and angle functions -------------------------------------

TEST(AngleConversion, HalfTurnIsPi) {
    EXPECT_EQ(deg_to_rad(180), pi);
    EXPECT_EQ(rad_to_deg(pi), 180.0);
    EXPECT_EQ(deg_to_rad(-90), -pi / 2);
}

// 2.220446049250313e-16 is the spacing of doubles just above 1, so these inputs are the nearest
// values past the domain, where std::asin gives NaN. The clamp has to return the right angle
// itself.
TEST(Arcsine, GivesTheAngleAndClampsRoundingPastOne) {
    const struct {
        double x, angle;
    } cases[] = {
        {0, 0},
        {0.5, pi / 6},
        {-0.5, -pi / 6},
        {1, pi / 2},
        {-1, -pi / 2},
        {1 + 2.220446049250313e-16, pi / 2},
        {-1 - 2.220446049250313e-16, -pi / 2},
    };
    for (const auto& c : cases) EXPECT_NEAR(arcsine(c.x), c.angle, 1e-15) << c.x;
    EXPECT_EQ(arcsine(1), pi / 2);
    EXPECT_EQ(arcsine(1 + 2.220446049250313e-16), pi / 2);
}

// Angles run from 0 up to a full turn instead of going negative: y = -1, x = 1 gives 315 degrees,
// not -45. With x and y both zero the result is a quarter turn, and a tiny negative y rounds to
// the full turn itself.
TEST(FullCircleAtan, CoversTheWholeCircle) {
    const struct {
        double y, x, angle;
    } cases[] = {
        {0, 1, 0},           {1, 0, pi / 2},   {0, -1, pi},       {-1, 0, 1.5 * pi},
        {-1, 1, 1.75 * pi},  {0, 0, pi / 2},   {1, 1, 0.25 * pi}, {1, -1, 0.75 * pi},
        {-1, -1, 1.25 * pi}, {-1e-300, 1, 2 * pi},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(full_circle_atan(c.y, c.x), c.angle, 1e-15) << c.y << ", " << c.x;
}

TEST(StationGeometry, EquatorOnGreenwich) {
    const StationGeometry g = derive_station_geometry(0, 0, 0);
    // On the equator the flattening has no effect, so the radius is exactly the equatorial one.
    EXPECT_EQ(g.station_radius, 6378.16);
    EXPECT_EQ(g.geocentric_lat, 0);
    EXPECT_EQ(g.station_x, 6378.16);
    EXPECT_EQ(g.station_y, 0);
    EXPECT_EQ(g.station_z, 0);
}

// The y axis points to 90 degrees East, so a station at 90 West lies on its negative side. x is
// compared with a tolerance because the cosine of a rounded right angle is not exactly zero.
TEST(StationGeometry, WestLongitudeGivesNegativeEastSine) {
    StationGeometry g = derive_station_geometry(90, 0, 0);
    EXPECT_EQ(g.sin_east_lon, -1);
    EXPECT_NEAR(g.station_y, -6378.16, 1e-9);
    EXPECT_NEAR(g.station_x, 0, 1e-9);
    g = derive_station_geometry(270, 0, 0);  // 90 degrees East
    EXPECT_NEAR(g.station_y, 6378.16, 1e-9);
}

// The radius shrinks by the flattening times the squared sine of the latitude. At 45 degrees that
// is half of the flattening, 10.70 km, and the geocentric latitude is about 0.19 degrees below the
// geodetic one.
TEST(StationGeometry, MidLatitudeLiesInsideTheEquatorialSphere) {
    const StationGeometry g = derive_station_geometry(0, 45, 0);
    EXPECT_NEAR(g.station_radius, (1 - flattening / 2) * earth_radius, 1e-9);
    EXPECT_NEAR(earth_radius - g.station_radius, 10.70, 0.005);
    EXPECT_NEAR(rad_to_deg(g.geocentric_lat), 44.8075, 0.0001);
    EXPECT_NEAR(std::hypot(std::hypot(g.station_x, g.station_y), g.station_z), g.station_radius,
                1e-9);
}

// At the poles both kinds of latitude meet again and the whole flattening counts, about 21.4 km.
// The southern case makes sure that the sign carries over to the latitude and to z.
TEST(StationGeometry, PolesHaveGeocentricLatitudeNinety) {
    StationGeometry g = derive_station_geometry(0, 90, 0);
    EXPECT_NEAR(g.geocentric_lat, pi / 2, 1e-15);
    EXPECT_NEAR(g.station_z, g.station_radius, 1e-9);
    EXPECT_NEAR(g.station_radius, (1 - flattening) * earth_radius, 1e-9);
    g = derive_station_geometry(0, -90, 0);
    EXPECT_NEAR(g.geocentric_lat, -pi / 2, 1e-15);
    EXPECT_NEAR(g.station_z, -g.station_radius, 1e-9);
}

// The height goes in as metres and the radius comes out in kilometres, so 1000 adds exactly 1.0.
TEST(StationGeometry, HeightIsAddedInKilometres) {
    const StationGeometry low = derive_station_geometry(1.3f, 52.2f, 0);
    const StationGeometry high = derive_station_geometry(1.3f, 52.2f, 1000);
    const StationGeometry half = derive_station_geometry(1.3f, 52.2f, 500);
    EXPECT_EQ(high.station_radius - low.station_radius, 1.0);
    EXPECT_NEAR(half.station_radius - low.station_radius, 0.5, 1e-12);
}

}  // namespace
}  // namespace zorp
