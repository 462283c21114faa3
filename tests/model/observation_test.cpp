/*
 * Checks the step from an Earth-fixed satellite position to what a station sees: range, azimuth,
 * elevation, sub-satellite point, range rate and Doppler shift. Most tests skip the orbit model
 * and write sat_earth_fixed and sat_radius straight into a Model before calling look_angles. The
 * two fields must agree, since the latitude below the satellite depends on both. The model also
 * remembers the range and day of its last evaluation, so the order of calls matters for the range
 * rate.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "model/model.h"
#include "model_fixture.h"

namespace zorp {
namespace {

// Station-centred directions for a station at geodetic latitude `lat_deg` and
// west longitude `west_deg`, in the Earth-fixed frame.
struct LocalFrame {
    // Unit vectors, at right angles to each other.
    Vec3 up, north, east;
};

LocalFrame local_frame(double lat_deg, double west_deg) {
    // The sign flips because the formulas below need longitude counted eastward.
    const double phi = deg_to_rad(lat_deg), lam = deg_to_rad(-west_deg);
    return {{std::cos(phi) * std::cos(lam), std::cos(phi) * std::sin(lam), std::sin(phi)},
            {-std::sin(phi) * std::cos(lam), -std::sin(phi) * std::sin(lam), std::cos(phi)},
            {-std::sin(lam), std::cos(lam), 0}};
}

// Places the satellite at the station plus the given local offsets (km).
void place(Model& m, const StationGeometry& g, const LocalFrame& f, double up, double north,
           double east) {
    // Starts from the station's own coordinates, which lie on the flattened Earth, while the
    // offsets follow the geodetic vertical. An offset of up = 500 alone must therefore read as
    // elevation 90.
    m.sat_earth_fixed.x = g.station_x + up * f.up.x + north * f.north.x + east * f.east.x;
    m.sat_earth_fixed.y = g.station_y + up * f.up.y + north * f.north.y + east * f.east.y;
    m.sat_earth_fixed.z = g.station_z + up * f.up.z + north * f.north.z + east * f.east.z;
    const Vec3& s = m.sat_earth_fixed;
    m.sat_radius = std::sqrt(s.x * s.x + s.y * s.y + s.z * s.z);
}

TEST(LookAngles, AzimuthAndElevationOfKnownDirections) {
    const float lat = 52.2f, west = 1.3f;
    StationGeometry g;
    derive_station_geometry(g, west, lat, 50);
    const LocalFrame f = local_frame(lat, west);
    // The expected elevation is the arctangent of up over horizontal distance: 100 over 1000 gives
    // 5.7106 degrees, and 1000 over 1414.2 gives 35.2644. Azimuth runs from north through east, so
    // an offset to the west reads 270.
    const struct {
        double up, north, east;
        double azimuth, elevation;
    } cases[] = {
        {500, 0, 0, -1, 90},       // straight overhead (azimuth not checked)
        {100, 1000, 0, 0, 5.7106}, // north
        {100, 0, 1000, 90, 5.7106},
        {100, -1000, 0, 180, 5.7106},
        {100, 0, -1000, 270, 5.7106},
        {1000, 1000, 1000, 45, 35.2644},
        {-300, -500, 500, 135, -23.0},  // below the horizon
    };
    for (const auto& c : cases) {
        Model m;
        m.day_number = 1;
        place(m, g, f, c.up, c.north, c.east);
        look_angles(m, g, 1);
        const double expected_range = std::sqrt(c.up * c.up + c.north * c.north + c.east * c.east);
        EXPECT_NEAR(m.range_km, expected_range, 1e-6) << c.north << " " << c.east;
        // At the zenith the azimuth is undefined, so -1 marks it as not compared.
        if (c.azimuth >= 0) {
            EXPECT_NEAR(m.azimuth, c.azimuth, 1e-4) << c.north << " " << c.east;
        }
        const double expected_elevation =
            rad_to_deg(std::asin(c.up / expected_range));
        // The tight check uses the elevation computed from the offsets; the looser one below it
        // guards the rounded figures in the table.
        EXPECT_NEAR(m.elevation, expected_elevation, 1e-4) << c.north << " " << c.east;
        EXPECT_NEAR(m.elevation, c.elevation, 0.1) << c.north << " " << c.east;
    }
}

TEST(LookAngles, RoundedValuesAreHeldInSinglePrecision) {
    StationGeometry g;
    derive_station_geometry(g, 1.3f, 52.2f, 50);
    Model m;
    place(m, g, local_frame(52.2, 1.3), 123.456789, 654.321, -98.7654321);
    look_angles(m, g, 1);
    EXPECT_EQ(m.elevation, static_cast<float>(m.elevation_deg));
    EXPECT_EQ(m.azimuth, static_cast<float>(m.azimuth_deg));
    EXPECT_EQ(m.ssp_lat, static_cast<float>(m.ssp_lat_deg));
    EXPECT_EQ(m.ssp_west_lon, static_cast<float>(m.ssp_west_lon_deg));
    // Shows that the double really holds more than the float. For a value that fits a float
    // exactly, the equalities above would prove nothing.
    EXPECT_NE(m.elevation_deg, static_cast<double>(m.elevation));
}

TEST(LookAngles, SubSatellitePointAsWestLongitude) {
    StationGeometry g;
    derive_station_geometry(g, 0, 0, 0);
    const double r = 7000;
    // West longitude comes out as 360 and not 0 on the Greenwich meridian. In the fifth case x =
    // r/2 and y = -r/2 point 45 degrees West, and z = r / sqrt(2) gives latitude 45.
    const struct {
        double x, y, z;
        float west_lon, lat;
    } cases[] = {
        {0, r, 0, 270, 0},      // 90 degrees East
        {0, -r, 0, 90, 0},      // 90 degrees West
        {r, 0, 0, 360, 0},      // Greenwich
        {-r, 0, 0, 180, 0},
        {r / 2, -r / 2, r / std::sqrt(2.0), 45, 45},
        {0, 0, r, 270, 90},     // over the North Pole: x = 0 counts as 90 East
        {0, 0, -r, 270, -90},
    };
    for (const auto& c : cases) {
        Model m;
        m.sat_earth_fixed = {c.x, c.y, c.z};
        m.sat_radius = std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z);
        look_angles(m, g, 1);
        EXPECT_FLOAT_EQ(m.ssp_west_lon, c.west_lon) << c.x << " " << c.y;
        EXPECT_NEAR(m.ssp_lat, c.lat, 1e-5) << c.x << " " << c.y << " " << c.z;
    }
}

TEST(LookAngles, SinesRoundedPastOneGiveRightAngles) {
    // Over the pole and at the zenith a ratio can come out a hair above 1.
    StationGeometry g;
    derive_station_geometry(g, 0, 0, 0);
    Model m;
    m.sat_earth_fixed = {0, 0, 7000};
    // A radius one step below 7000 makes z / radius slightly more than 1, where an unclamped
    // arcsine would return NaN instead of 90 degrees.
    m.sat_radius = std::nextafter(7000.0, 0.0);
    look_angles(m, g, 1);
    EXPECT_EQ(m.ssp_lat, 90.0f);

    m.sat_earth_fixed = {0, 0, -7000};
    look_angles(m, g, 1);
    EXPECT_EQ(m.ssp_lat, -90.0f);
    EXPECT_FALSE(std::isnan(m.elevation));
}

TEST(LookAngles, RangeRateAgainstThePreviousEvaluation) {
    StationGeometry g;
    derive_station_geometry(g, 0, 0, 0);
    Model m;
    m.day_number = 2;
    m.sat_earth_fixed = {6378.16 + 1000, 0, 0};
    m.sat_radius = 6378.16 + 1000;
    look_angles(m, g, 1);
    // The first evaluation differences against day 0 and range 0.
    EXPECT_DOUBLE_EQ(m.range_rate, 1000.0 / (2 * 86400));

    m.day_number = 2 + 10 / 86400.0;
    m.sat_earth_fixed.x += 20;
    look_angles(m, g, 1);
    // 20 km further out after 10 s gives 2 km/s, positive when receding. The tolerance absorbs the
    // rounding of 10 s stored as a fraction of a day number.
    EXPECT_NEAR(m.range_rate, 2.0, 1e-6);

    // The same day number again gives no rate.
    look_angles(m, g, 2);
    // This fixed value stands in for a division by zero elapsed time. The remembered day and range
    // are still brought up to date.
    EXPECT_EQ(m.range_rate, -900000000);
    EXPECT_EQ(m.prev_day_number, m.day_number);
    EXPECT_EQ(m.prev_range, m.range_km);
}

TEST(LookAngles, RangeRateMemoryIsSharedBySatellites) {
    Catalogue cat;
    test::Elements e;
    test::set_satellite(cat, 1, e);
    e.inclination = 51.6;
    test::set_satellite(cat, 2, e);
    StationGeometry g;
    derive_station_geometry(g, 1.3f, 52.2f, 20);
    Model m;
    test::evaluate(m, cat, g, 1, 100.25);
    test::evaluate(m, cat, g, 2, 100.25);
    // The second satellite is evaluated at the same day as the first, so no time has passed for
    // the model, although satellite 2 has no earlier range of its own.
    EXPECT_EQ(m.range_rate, -900000000);
}

TEST(DopplerHz, ShiftOfAnApproachingBeacon) {
    Catalogue cat;
    cat.beacon_mhz[1] = 145;
    cat.beacon_mhz[2] = 2400;
    cat.beacon_mhz[3] = 0;
    Model m;
    m.range_rate = -1;
    // 145 MHz times 1 km/s over the speed of light, 299792.458 km/s, is 483.67 Hz. A negative
    // range rate, meaning approach, raises the frequency.
    EXPECT_NEAR(doppler_hz(m, cat, 1), 483.67, 0.005);
    EXPECT_NEAR(doppler_hz(m, cat, 2), doppler_hz(m, cat, 1) * 2400 / 145, 1e-9);
    EXPECT_EQ(doppler_hz(m, cat, 3), 0);
    m.range_rate = 2;
    EXPECT_NEAR(doppler_hz(m, cat, 1), -967.34, 0.01);
    m.range_rate = -900000000;
    // The no-rate value is not filtered out here: 900000000 times 483.67 Hz is about 4.353e11, so
    // a caller has to recognise such a shift itself.
    EXPECT_NEAR(doppler_hz(m, cat, 1), 4.353e11, 0.001e11);
}

}  // namespace
}  // namespace zorp
