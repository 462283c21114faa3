/*
 * Checks the angle helpers and derive_station_geometry against values that can be worked out by
 * hand. The helpers come first because the station tests use rad_to_deg. Stations are then placed
 * on the equator, at mid latitude and at the poles, where the flattened Earth gives simple radii.
 * Longitude goes in as degrees West, latitude in degrees and height in metres, while radii and
 * coordinates come out in kilometres.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "model/model.h"

namespace zorp {
namespace {

TEST(AngleConversion, HalfTurnIsPi) {
    EXPECT_EQ(deg_to_rad(180), pi);
    EXPECT_EQ(rad_to_deg(pi), 180.0);
    EXPECT_EQ(deg_to_rad(-90), -pi / 2);
}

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
    // The added 2.220446049250313e-16 is the gap between 1 and the next double, so the last two
    // inputs lie just outside the domain of std::asin, which would give NaN.
    for (const auto& c : cases) EXPECT_NEAR(arcsine(c.x), c.angle, 1e-15) << c.x;
    EXPECT_EQ(arcsine(1), pi / 2);
    EXPECT_EQ(arcsine(1 + 2.220446049250313e-16), pi / 2);
}

TEST(FullCircleAtan, CoversTheWholeCircle) {
    const struct {
        double y, x, angle;
    } cases[] = {
        {0, 1, 0},           {1, 0, pi / 2},        {0, -1, pi},           {-1, 0, 1.5 * pi},
        {-1, 1, 1.75 * pi},  {0, 0, pi / 2},        {1, 1, 0.25 * pi},     {1, -1, 0.75 * pi},
        {-1, -1, 1.25 * pi}, {-1e-300, 1, 2 * pi},
    };
    // The range is closed at the top: for y = -1e-300 the tiny negative angle is lost when a full
    // turn is added, giving 2 pi and not 0. The undefined point (0, 0) has a fixed answer, pi / 2.
    for (const auto& c : cases) EXPECT_NEAR(full_circle_atan(c.y, c.x), c.angle, 1e-15)
                                    << c.y << ", " << c.x;
}

TEST(StationGeometry, EquatorOnGreenwich) {
    StationGeometry g;
    derive_station_geometry(g, 0, 0, 0);
    EXPECT_EQ(g.two_pi, 2 * pi);
    EXPECT_EQ(g.station_radius, 6378.16);
    EXPECT_EQ(g.geocentric_lat, 0);
    EXPECT_EQ(g.station_x, 6378.16);
    EXPECT_EQ(g.station_y, 0);
    EXPECT_EQ(g.station_z, 0);
}

TEST(StationGeometry, WestLongitudeGivesNegativeEastSine) {
    StationGeometry g;
    derive_station_geometry(g, 90, 0, 0);
    EXPECT_EQ(g.sin_east_lon, -1);
    EXPECT_NEAR(g.station_y, -6378.16, 1e-9);
    EXPECT_NEAR(g.station_x, 0, 1e-9);

    // The same struct is derived again, so the results of the first station must be fully
    // replaced.
    derive_station_geometry(g, 270, 0, 0);  // 90 degrees East
    EXPECT_NEAR(g.station_y, 6378.16, 1e-9);
}

TEST(StationGeometry, MidLatitudeLiesInsideTheEquatorialSphere) {
    StationGeometry g;
    derive_station_geometry(g, 0, 45, 0);
    // At 45 degrees the squared sine of the latitude is 0.5, so half of the polar flattening
    // applies.
    EXPECT_NEAR(g.station_radius, (1 - flattening / 2) * earth_radius, 1e-9);
    EXPECT_NEAR(earth_radius - g.station_radius, 10.70, 0.005);
    EXPECT_NEAR(rad_to_deg(g.geocentric_lat), 44.8075, 0.0001);
    EXPECT_NEAR(std::hypot(std::hypot(g.station_x, g.station_y), g.station_z), g.station_radius,
                1e-9);
}

TEST(StationGeometry, PolesHaveGeocentricLatitudeNinety) {
    StationGeometry g;
    derive_station_geometry(g, 0, 90, 0);
    EXPECT_NEAR(g.geocentric_lat, pi / 2, 1e-15);
    EXPECT_NEAR(g.station_z, g.station_radius, 1e-9);
    EXPECT_NEAR(g.station_radius, (1 - flattening) * earth_radius, 1e-9);

    derive_station_geometry(g, 0, -90, 0);
    EXPECT_NEAR(g.geocentric_lat, -pi / 2, 1e-15);
    EXPECT_NEAR(g.station_z, -g.station_radius, 1e-9);
}

TEST(StationGeometry, HeightIsAddedInKilometres) {
    StationGeometry low, high, half;
    derive_station_geometry(low, 1.3f, 52.2f, 0);
    derive_station_geometry(high, 1.3f, 52.2f, 1000);
    derive_station_geometry(half, 1.3f, 52.2f, 500);
    // 1000 m must add exactly 1 km.
    EXPECT_EQ(high.station_radius - low.station_radius, 1.0);
    EXPECT_NEAR(half.station_radius - low.station_radius, 0.5, 1e-12);
}

}  // namespace
}  // namespace zorp
