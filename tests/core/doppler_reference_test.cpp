// The report's Doppler shift is the shift at the row's time: the classic
// model's range rate, as the symmetric difference half a second either side,
// against a reference computed with skyfield for the same element set, at
// the elements' epoch.
#include <gtest/gtest.h>

#include <cmath>

#include "core/classic_clock.h"
#include "core/calendar.h"
#include "core/propagator.h"

namespace zorp {
namespace {

// ISS (ZARYA) of sample/ZORP.TLE (epoch 18020.89808844, 2018-01-20 21:33 UTC),
// seen from Munich (48.15 N, 11.58 E, 520 m) in a pass through the zenith.
// Reference: Debian's python3-skyfield 1.45, EarthSatellite with the same two
// lines, wgs84.latlon(48.15, 360 - 348.42, elevation_m=520), the range at
// 21:MM:00.5 and 21:MM:-0.5 UTC differenced, shift = -146e6 * rate / 299792.458.
struct Row {
    int minute;
    double elevation;  // degrees, skyfield
    double doppler;    // Hz at 146 MHz, skyfield
};
constexpr Row kReference[] = {
    {28, -2.99, 3368.8}, {29, 0.55, 3372.7},   {30, 4.84, 3360.2},   {31, 10.55, 3314.4},
    {32, 19.33, 3180.0}, {33, 36.42, 2708.1},  {34, 78.06, 661.7},   {35, 47.83, -2260.2},
    {36, 24.27, -3073.2}, {37, 13.41, -3279.2}, {38, 6.86, -3346.6}, {39, 2.15, -3368.0},
    {40, -1.62, -3368.6},
};

TEST(DopplerReference, LowPassAtTheEpochWithin50Hz) {
    ClassicElements iss;
    iss.epoch_year = 18;
    iss.epoch_day = 20.89808844;
    iss.inclination = 51.6424;
    iss.raan = 32.9776;
    iss.eccentricity = 0.0003646;
    iss.arg_perigee = 28.7227;
    iss.mean_anomaly = 39.5332;
    iss.mean_motion = 15.5419008;
    iss.epoch_orbit = 9561;
    const ClassicPropagator model(iss);
    Station st;
    st.west_longitude = 348.42f;
    st.latitude = 48.15f;
    st.height_m = 520;
    const ClassicStation munich = make_classic_station(st);
    for (const Row& r : kReference) {
        const double d = day_number_of(18, 1, 20, 21, int16_t(r.minute), 0, 18);
        const double shift = doppler_shift_hz(146 * 1e6, ClassicClock(model).range_rate(d, munich), light_speed);
        EXPECT_NEAR(shift, r.doppler, 50) << "21:" << r.minute;
        EXPECT_NEAR(ClassicClock(model).view(d, munich).elevation, r.elevation, 1.0) << "21:" << r.minute;
    }
}

}  // namespace
}  // namespace zorp
