/*
 * Checks the orbit model from element set to position, and then the complete evaluation.
 * update_orbit_state must run first: it takes the day from the model, derives the semi-major axis
 * into the catalogue and leaves the drifted angles, mean anomaly, orbit number and phase in the
 * model. satellite_position then solves Kepler's equation from that state and turns the result
 * into coordinates. The Evaluation tests run the whole chain through evaluate and look for
 * physical facts, such as a fixed longitude or a zenith pass. The last one checks that values kept
 * between calls never outlive the elements they came from.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "model/model.h"
#include "model_fixture.h"

namespace zorp {
namespace {

using test::Elements;
using test::evaluate;
using test::set_satellite;

// The orbit state of satellite 1 at `day_number`.
Model orbit_state(Catalogue& cat, const Elements& e, double day_number) {
    // The catalogue comes in by reference because the semi-major axis is written back into it,
    // where the tests read it. The model is new on each call, so nothing carries over from an
    // earlier state.
    set_satellite(cat, 1, e);
    Model m;
    m.day_number = day_number;
    update_orbit_state(m, cat, 1);
    return m;
}

TEST(UpdateOrbitState, SemiMajorAxisFromMeanMotion) {
    Catalogue cat;
    Elements e;
    e.mean_motion = 14.2;
    orbit_state(cat, e, e.epoch_day);
    EXPECT_NEAR(cat.semi_major_axis[1] - earth_radius, 825.29, 0.005);

    e.mean_motion = 1.00273791;
    orbit_state(cat, e, e.epoch_day);
    // At 1.00273791 revolutions a day the satellite keeps pace with the turning Earth, which needs
    // an orbit of about 6.611 Earth radii.
    EXPECT_NEAR(cat.semi_major_axis[1] / earth_radius, 6.611, 0.0005);
}

TEST(UpdateOrbitState, NodeAndPerigeeDriftOfASunSynchronousOrbit) {
    Catalogue cat;
    Elements e;  // mean motion 14.2, e = 0, inclination 98.7
    e.raan = 10;
    e.arg_perigee = 20;
    Model m = orbit_state(cat, e, e.epoch_day + 1);
    EXPECT_NEAR(m.drift_rate, 6.49929, 0.00001);
    // Drift rate times minus the cosine of the inclination: 6.49929 * 0.15126 = 0.98309 degrees a
    // day, eastward because the orbit is retrograde.
    EXPECT_NEAR(m.raan_now - 10, 0.98309, 0.00001);
    // The factor for the perigee is 2 - 2.5 sin²(i), which is about -0.4428 at 98.7 degrees, and
    // -0.4428 * 6.49929 gives about -2.878 degrees a day.
    EXPECT_NEAR(m.arg_perigee_now - 20, -2.87789, 0.00001);

    // Before the epoch the drifts run backwards; the angles are not reduced.
    m = orbit_state(cat, e, e.epoch_day - 100);
    // The node ends at -88.309 degrees, so code that uses it has to accept angles outside 0 to
    // 360.
    EXPECT_NEAR(m.raan_now, 10 - 98.309, 0.001);
    EXPECT_NEAR(m.arg_perigee_now, 20 + 287.789, 0.001);
}

TEST(UpdateOrbitState, DriftsVanishAtTheirCriticalInclinations) {
    Catalogue cat;
    Elements e;
    // The node drift is proportional to the cosine of the inclination, which vanishes for a polar
    // orbit.
    e.inclination = 90;
    Model m = orbit_state(cat, e, e.epoch_day + 10);
    EXPECT_NEAR(m.raan_now, 0, 1e-12);

    // Here the squared sine is 0.8, so 2 - 2.5 * 0.8 = 0 and the perigee stands still. The angle
    // is rounded to three decimals, hence the wider tolerance.
    e.inclination = 63.435;
    m = orbit_state(cat, e, e.epoch_day + 10);
    EXPECT_NEAR(m.arg_perigee_now, 0, 0.001);
}

TEST(UpdateOrbitState, AtTheEpochGivesTheElementSet) {
    const double anomalies[] = {0, 45, 90, 180, 359.9};
    for (double ma : anomalies) {
        Catalogue cat;
        Elements e;
        e.raan = 123.4;
        e.arg_perigee = 271.5;
        e.mean_anomaly = ma;
        e.eccentricity = 0.01;
        Model m = orbit_state(cat, e, e.epoch_day);
        // With no time elapsed the drift terms are exactly zero, so the angles must come back bit
        // for bit.
        EXPECT_EQ(m.raan_now, 123.4) << ma;
        EXPECT_EQ(m.arg_perigee_now, 271.5) << ma;
        EXPECT_EQ(m.orbit_number, 1000) << ma;
        // Phase divides the revolution into 256 steps and rounds down: 45 degrees gives 32, and
        // 359.9 degrees gives 255, not 256.
        EXPECT_EQ(m.phase, static_cast<int16_t>(std::floor(ma / 360 * 256))) << ma;
        EXPECT_NEAR(m.mean_anomaly_now, deg_to_rad(ma), 1e-12) << ma;
    }
}

TEST(UpdateOrbitState, OrientationVectorsAreOrthonormal) {
    Catalogue cat;
    Elements e;
    e.inclination = 51.6;
    e.raan = 200;
    e.arg_perigee = 75;
    Model m = orbit_state(cat, e, e.epoch_day + 3.7);
    auto dot = [](const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
    EXPECT_NEAR(dot(m.p_vec, m.p_vec), 1, 1e-14);
    EXPECT_NEAR(dot(m.q_vec, m.q_vec), 1, 1e-14);
    EXPECT_NEAR(dot(m.p_vec, m.q_vec), 0, 1e-14);
    // p x q is the orbit normal, whose tilt from the pole is the inclination.
    double normal_z = m.p_vec.x * m.q_vec.y - m.p_vec.y * m.q_vec.x;
    EXPECT_NEAR(normal_z, std::cos(deg_to_rad(51.6)), 1e-14);
}

TEST(UpdateOrbitState, OrbitNumberAndPhaseTurnOverAtPerigee) {
    Catalogue cat;
    Elements e;
    e.mean_anomaly = 90;  // a quarter revolution after perigee at the epoch
    e.eccentricity = 0.1;
    e.arg_perigee = 40;
    // The next perigee passage, 0.75 revolutions after the epoch.
    const double t_perigee = e.epoch_day + 0.75 / e.mean_motion;
    const double one_second = 1 / 86400.0;

    // One second is about 0.00016 revolutions or 0.001 rad, so the mean anomaly is just below 2 pi
    // before the passage and just above 0 after it. Orbit number and phase must switch together.
    Model before = orbit_state(cat, e, t_perigee - one_second);
    EXPECT_EQ(before.orbit_number, 1000);
    EXPECT_EQ(before.phase, 255);
    EXPECT_GT(before.mean_anomaly_now, 6.2);

    Model after = orbit_state(cat, e, t_perigee + one_second);
    EXPECT_EQ(after.orbit_number, 1001);
    EXPECT_EQ(after.phase, 0);
    EXPECT_LT(after.mean_anomaly_now, 0.01);
}

TEST(UpdateOrbitState, PhaseStaysInRangeBeforeTheEpoch) {
    Catalogue cat;
    Elements e;
    e.epoch_orbit = 0;
    for (double dt : {-0.01, -0.5, -3.3, -100.07}) {
        Model m = orbit_state(cat, e, e.epoch_day + dt);
        // Orbits before the epoch count downward by floor, not by truncation: -0.01 days is -0.142
        // revolutions and belongs to orbit -1. The remaining fraction, 0.858, then stays positive
        // and keeps phase and mean anomaly in range.
        EXPECT_EQ(m.orbit_number, static_cast<int32_t>(std::floor(dt * e.mean_motion))) << dt;
        EXPECT_GE(m.phase, 0) << dt;
        EXPECT_LE(m.phase, 255) << dt;
        EXPECT_GE(m.mean_anomaly_now, 0) << dt;
        EXPECT_LT(m.mean_anomaly_now, 2 * pi) << dt;
    }
}

TEST(SatellitePosition, CircularOrbitStopsAtTheFirstTest) {
    Catalogue cat;
    Elements e;
    e.eccentricity = 0;
    Model m = orbit_state(cat, e, e.epoch_day + 0.123);
    satellite_position(m, cat, 1);
    // Without eccentricity the eccentric and mean anomalies are equal, so the starting value
    // already solves the equation. The distance is then exactly the semi-major axis.
    EXPECT_EQ(m.kepler_corrections, 0);
    EXPECT_EQ(m.ecc_anomaly, m.mean_anomaly_now);
    EXPECT_EQ(m.sat_radius, cat.semi_major_axis[1]);
    EXPECT_NEAR(sat_height(m), 825.29, 0.005);
}

TEST(SatellitePosition, SolvesKeplersEquationForEllipses) {
    for (double ecc : {0.001, 0.3, 0.7, 0.95}) {
        Catalogue cat;
        Elements e;
        e.mean_motion = 2.0;
        e.eccentricity = ecc;
        // Each step is 0.00513 * 2 = 0.01026 revolutions, so 100 steps cover slightly more than
        // one full orbit, including the fast stretch at perigee where high eccentricities are
        // hardest to solve.
        for (int k = 0; k < 100; ++k) {
            Model m = orbit_state(cat, e, e.epoch_day + k * 0.00513);
            satellite_position(m, cat, 1);
            const double E = m.ecc_anomaly;
            // The residual of Kepler's equation, in radians, is tested directly, so no reference
            // solution is needed.
            EXPECT_LT(std::fabs(E - ecc * std::sin(E) - m.mean_anomaly_now), 1e-6) << ecc << " " << k;
            EXPECT_LE(m.kepler_corrections, max_kepler_corrections);
            // The stored sine, cosine and denominator belong to the final E.
            EXPECT_EQ(m.sin_ecc, std::sin(E));
            // Exact equality is intended: values left from the step before the last correction
            // would differ slightly and put the position off the solved E.
            EXPECT_EQ(m.cos_ecc, std::cos(E));
            EXPECT_EQ(m.kepler_denominator, 1 - ecc * std::cos(E));
            // Perigee and apogee bound the distance.
            const double a = cat.semi_major_axis[1];
            EXPECT_GE(m.sat_radius, a * (1 - ecc) - 1e-6);
            EXPECT_LE(m.sat_radius, a * (1 + ecc) + 1e-6);
            const Vec3& r = m.sat_inertial;
            // Ties the coordinates to the scalar distance, with a tolerance that scales with the
            // size of the orbit.
            EXPECT_NEAR(std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z), m.sat_radius, 1e-6 * a);
        }
    }
}

TEST(SatellitePosition, StopsAfterTheLastAllowedCorrection) {
    // A mean anomaly that never converges: the iteration ends after the
    // allowed corrections with the values of its final E.
    Catalogue cat;
    Elements e;
    e.eccentricity = 0.5;
    Model m = orbit_state(cat, e, e.epoch_day);
    // Set after update_orbit_state, which would otherwise overwrite it. Comparisons with NaN are
    // false, so the error never counts as small enough and only the correction limit can end the
    // loop.
    m.mean_anomaly_now = std::numeric_limits<double>::quiet_NaN();
    satellite_position(m, cat, 1);
    EXPECT_EQ(m.kepler_corrections, max_kepler_corrections);
    EXPECT_TRUE(std::isnan(m.kepler_error));
}

TEST(SatellitePosition, OddElementsNeitherHangNorCrash) {
    const struct {
        // The cases go to the edge of an ellipse and beyond: at eccentricity 1 the term 1 - e² is
        // zero, and the extreme mean motions give tiny and huge orbits. No accuracy is asked for,
        // only a bounded iteration and a phase within 0 to 255.
        double mean_motion, eccentricity;
    } cases[] = {{14.2, 0.999999}, {14.2, 0.9999999999}, {1e6, 0.1}, {1e-9, 0.0}, {14.2, 1.0}};
    StationGeometry g;
    derive_station_geometry(g, 1.3f, 52.2f, 20);
    for (const auto& c : cases) {
        Catalogue cat;
        Elements e;
        e.mean_motion = c.mean_motion;
        e.eccentricity = c.eccentricity;
        Model m;
        for (double dt : {0.0, 0.37, 1e6, -1e9}) {
            evaluate(m, cat, g, 1, e.epoch_day + dt);
            // Writing the same elements again between two evaluations at one day also covers a
            // refilled slot and a zero time step. In the first round the evaluation above runs
            // before the slot has been filled.
            set_satellite(cat, 1, e);
            evaluate(m, cat, g, 1, e.epoch_day + dt);
            EXPECT_LE(m.kepler_corrections, max_kepler_corrections);
            EXPECT_GE(m.phase, 0);
            EXPECT_LE(m.phase, 255);
        }
    }
}

TEST(SatellitePosition, SiderealAngleTurnsOncePerSiderealDay) {
    Catalogue cat;
    Elements e;
    Model m = orbit_state(cat, e, 1.0);
    satellite_position(m, cat, 1);
    const double start = m.sidereal_angle;
    EXPECT_EQ(m.year_start_angle, year_start_sidereal(2026));
    // The rate is in turns per day, so its reciprocal is one sidereal day. Only the day changes
    // and update_orbit_state is not repeated, which is enough because the sidereal angle depends
    // on the day and not on the position in the orbit.
    m.day_number = 1.0 + 1 / sidereal_rate;
    satellite_position(m, cat, 1);
    EXPECT_NEAR(m.sidereal_angle, start, 1e-9);
    // The angle must be reduced to one turn; otherwise it would come back 2 pi larger than at the
    // start.
    EXPECT_GE(m.sidereal_angle, 0);
    EXPECT_LT(m.sidereal_angle, 2 * pi);
}

TEST(Evaluation, SatelliteOnTheSiderealDayKeepsItsLongitude) {
    Catalogue cat;
    Elements e;
    e.mean_motion = 1.00273791;
    e.eccentricity = 0;
    e.inclination = 0;
    e.raan = 30;
    set_satellite(cat, 1, e);
    StationGeometry g;
    derive_station_geometry(g, 1.3f, 52.2f, 20);
    Model m;
    evaluate(m, cat, g, 1, e.epoch_day);
    const double start = m.ssp_west_lon_deg;
    for (int hour = 1; hour <= 24; ++hour) {
        evaluate(m, cat, g, 1, e.epoch_day + hour / 24.0);
        double diff = std::fabs(m.ssp_west_lon_deg - start);
        // Longitudes on either side of the 0/360 seam, such as 359.95 and 0.02, are only 0.07
        // degrees apart, so the shorter way round is taken. The 0.1 degree margin leaves room for
        // the slow drift of node and perigee.
        EXPECT_LT(std::fmin(diff, 360 - diff), 0.1) << hour;
        EXPECT_NEAR(m.ssp_lat_deg, 0, 1e-9) << hour;
        EXPECT_NEAR(sat_height(m), 6.611 * earth_radius - earth_radius, 5) << hour;
    }
}

TEST(Evaluation, SubSatelliteLatitudeReachesTheInclination) {
    for (double incl : {30.0, 51.6, 98.7, 150.0}) {
        Catalogue cat;
        Elements e;
        e.mean_motion = 15.0;
        e.eccentricity = 0.001;
        e.inclination = incl;
        e.arg_perigee = 10;
        set_satellite(cat, 1, e);
        StationGeometry g;
        derive_station_geometry(g, 0, 0, 0);
        Model m;
        double lo = 90, hi = -90;
        for (int k = 0; k < 4000; ++k) {
            // The 4000 samples span a single revolution, 0.09 degrees apart, so one falls very
            // close to each latitude extreme.
            evaluate(m, cat, g, 1, e.epoch_day + k / 4000.0 / e.mean_motion);
            lo = std::min(lo, m.ssp_lat_deg);
            hi = std::max(hi, m.ssp_lat_deg);
        }
        // A retrograde orbit reaches only the supplement of its inclination: 98.7 degrees gives
        // latitudes up to 81.3.
        const double limit = std::min(incl, 180 - incl);
        EXPECT_NEAR(hi, limit, 0.05) << incl;
        EXPECT_NEAR(lo, -limit, 0.05) << incl;
    }
}

TEST(Evaluation, SatelliteAboveTheStationIsAtTheZenith) {
    // An equatorial orbit seen from a station on the equator: at its highest
    // the satellite is straight overhead and the range is its height.
    Catalogue cat;
    Elements e;
    e.mean_motion = 14.2;
    e.eccentricity = 0;
    e.inclination = 0;
    set_satellite(cat, 1, e);
    StationGeometry g;
    derive_station_geometry(g, 75, 0, 0);
    Model m;
    double best_elevation = -90, range_at_best = 0, height_at_best = 0;
    // The satellite gains about 14.2 - 1 = 13.2 turns a day on the ground, one in about 6545 s.
    // The 6646 steps of one second therefore include a pass over the station wherever the orbit
    // starts.
    for (int k = 0; k < 86400 / 13; ++k) {  // one turn relative to the ground
        evaluate(m, cat, g, 1, e.epoch_day + k / 86400.0);
        if (m.elevation_deg > best_elevation) {
            best_elevation = m.elevation_deg;
            range_at_best = m.range_km;
            height_at_best = sat_height(m);
        }
    }
    // In one second the satellite moves about 7 km, so the best sample may miss the zenith by some
    // 3.5 km. At 825 km height that is about a quarter of a degree.
    EXPECT_GT(best_elevation, 89.5);
    EXPECT_NEAR(range_at_best, height_at_best, 0.1);
}

TEST(Evaluation, CachedElementValuesGiveIdenticalResults) {
    Catalogue cat;
    Elements a;
    a.eccentricity = 0.7;
    a.mean_motion = 2.1;
    a.inclination = 63.4;
    a.arg_perigee = 270;
    a.mean_anomaly = 33;
    set_satellite(cat, 1, a);
    Elements b;
    b.eccentricity = 0.0012;
    b.epoch_year = 99;
    set_satellite(cat, 2, b);
    StationGeometry g;
    derive_station_geometry(g, 1.3f, 52.2f, 20);

    auto same = [](const Model& x, const Model& y) {
        // Compares exactly, since reused values must not change even the last bit. The range rate
        // is left out because it depends on the previous evaluation, which a fresh model does not
        // have.
        return x.sat_earth_fixed.x == y.sat_earth_fixed.x &&
               x.sat_earth_fixed.y == y.sat_earth_fixed.y &&
               x.sat_earth_fixed.z == y.sat_earth_fixed.z && x.range_km == y.range_km &&
               x.azimuth_deg == y.azimuth_deg && x.elevation_deg == y.elevation_deg &&
               x.phase == y.phase && x.sat_radius == y.sat_radius;
    };

    Model warm;
    for (int k = 0; k < 50; ++k) {
        // Alternating between two very different satellites makes the warm model meet new elements
        // at each step.
        const int sat = 1 + k % 2;
        const double day = 100 + k * 0.0137;
        evaluate(warm, cat, g, sat, day);
        Model fresh;
        evaluate(fresh, cat, g, sat, day);
        EXPECT_TRUE(same(warm, fresh)) << k;
    }

    // A changed element is never evaluated with values of the old one.
    const struct {
        const char* name;
        // The changes write to the catalogue arrays directly, without set_satellite, so the
        // evaluation has to notice them by itself.
        void (*change)(Catalogue&);
    } changes[] = {
        {"mean motion", [](Catalogue& c) { c.mean_motion[1] = 2.2; }},
        {"eccentricity", [](Catalogue& c) { c.eccentricity[1] = 0.2; }},
        {"inclination", [](Catalogue& c) { c.inclination[1] = 28.5; }},
        {"mean anomaly", [](Catalogue& c) { c.mean_anomaly[1] = 300; }},
        {"epoch orbit", [](Catalogue& c) { c.epoch_orbit[1] = 7; }},
        {"epoch year", [](Catalogue& c) { c.epoch_year[1] = 98; }},
    };
    for (const auto& ch : changes) {
        // Evaluating before the change loads the old values, so a stale one would show up in the
        // next call at the same day.
        evaluate(warm, cat, g, 1, 100.5);
        ch.change(cat);
        evaluate(warm, cat, g, 1, 100.5);
        Model fresh;
        evaluate(fresh, cat, g, 1, 100.5);
        EXPECT_TRUE(same(warm, fresh)) << ch.name;
        // Checked separately because a changed epoch orbit moves only this number and none of the
        // values compared above.
        EXPECT_EQ(warm.orbit_number, fresh.orbit_number) << ch.name;
        EXPECT_EQ(cat.semi_major_axis[1], std::pow(k_axis / (cat.mean_motion[1] * cat.mean_motion[1]),
                                                   0.3333333432674408))
            << ch.name;
    }
    // The changes pile up and are not undone, so the epoch year 98 from the last entry is still in
    // force here.
    EXPECT_EQ(warm.year_start_angle, year_start_sidereal(1998));
}

}  // namespace
}  // namespace zorp
