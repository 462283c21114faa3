// The SGP4 model behind the seam the screens and modes use: what it shows
// from a station against skyfield, the classic orbit values from its mean
// elements, and its failures as states.
#include <gtest/gtest.h>

#include <cmath>

#include "core/classic_clock.h"
#include "core/calendar.h"
#include "core/propagator.h"
#include "formats/tle.h"

namespace zorp {
namespace {

ElementSet set_of(const char* l1, const char* l2) {
    ElementSet e;
    EXPECT_TRUE(parse_tle_lines(l1, l2, e).ok);
    return e;
}

// ISS (ZARYA) of sample/ZORP.TLE, from Munich (48.15 N, 348.42 W, 520 m).
constexpr const char* kIss1 = "1 25544U 98067A   18020.89808844  .00002078  00000-0  38550-4 0  9992";
constexpr const char* kIss2 = "2 25544  51.6424  32.9776 0003646  28.7227  39.5332 15.54190080 95614";

ClassicStation munich() {
    Station st;
    st.west_longitude = 348.42f;
    st.latitude = 48.15f;
    st.height_m = 520;
    return make_classic_station(st);
}

// Reference: Debian's python3-skyfield 1.45, EarthSatellite with the two
// lines above, wgs84.latlon(48.15, 360 - 348.42, elevation_m=520),
// (sat - station).at(t).frame_latlon_and_rates(station) at 2018-01-20 21:MM:00
// UTC; shift = -146e6 * range_rate / 299792.458. Skyfield turns the Earth by
// UT1 (UTC + 0.2 s then), the model by UTC: near the zenith the azimuth moves
// fast, so it is compared where the pass is lower.
struct Reference {
    int minute;
    double elevation, azimuth, range_km, doppler_146;
};
constexpr Reference kSkyfield[] = {
    {28, -2.9898, 247.1369, 2664.1865, 3368.77}, {30, 4.8436, 247.7508, 1833.7976, 3360.21},
    {32, 19.3280, 248.8517, 1020.5692, 3180.00}, {34, 78.0604, 265.2268, 415.8235, 661.69},
    {36, 24.2678, 66.2323, 878.0086, -3073.24},  {38, 6.8596, 67.6039, 1680.6763, -3346.63},
    {40, -1.6162, 68.3191, 2509.7238, -3368.56},
};

TEST(Sgp4Propagator, WhatTheScreensShowAgreesWithSkyfield) {
    const Sgp4Propagator model(set_of(kIss1, kIss2));
    const ClassicStation site = munich();
    for (const Reference& r : kSkyfield) {
        SCOPED_TRACE(r.minute);
        const double d = day_number_of(18, 1, 20, 21, int16_t(r.minute), 0, 18);
        const SkyView v = ClassicClock(model).view(d, site);
        ASSERT_EQ(v.status, ModelStatus::Ok);
        EXPECT_NEAR(v.elevation_deg, r.elevation, 0.01);
        if (r.elevation < 60) {
            EXPECT_NEAR(v.azimuth_deg, r.azimuth, 0.02);
        }
        EXPECT_NEAR(v.range_km, r.range_km, 0.2);
        EXPECT_NEAR(doppler_shift_hz(146 * 1e6, ClassicClock(model).range_rate(d, site), light_speed), r.doppler_146, 2.0);
    }
}

TEST(Sgp4Propagator, OrbitValuesFromTheMeanElements) {
    const ElementSet e = set_of(kIss1, kIss2);
    const Sgp4Propagator model(e);
    // At the epoch: the revolution number of the set and the phase of its mean anomaly.
    OrbitValues v = ClassicClock(model).orbit_values(e.epoch_day);
    EXPECT_EQ(v.orbit_number, 9561);
    EXPECT_EQ(v.phase, int16_t(std::floor(39.5332 / 360 * 256)));
    EXPECT_NEAR(rad_to_deg(v.mean_anomaly), 39.5332, 1e-6);
    EXPECT_NEAR(v.raan, 32.9776, 1e-6);
    // Half a revolution later each time: one orbit more per revolution.
    for (int n : {1, 10, 100, 300}) {
        v = ClassicClock(model).orbit_values(e.epoch_day + (n + 0.5) / e.mean_motion);
        EXPECT_EQ(v.orbit_number, 9561 + n) << n;
        EXPECT_NEAR(rad_to_deg(v.mean_anomaly), 39.5332 + 180, 5.0) << n;  // drag moves it on a little
    }
    // Before the epoch the count runs back.
    EXPECT_EQ(ClassicClock(model).orbit_values(e.epoch_day - 1.5 / e.mean_motion).orbit_number, 9561 - 2);
}

TEST(Sgp4Propagator, FailuresAreStatesNotNumbers) {
    // Lost in under 420 minutes (the standard verification set 28872): decayed after 55.
    const ElementSet decaying = set_of("1 28872U 05037B   05333.02012661  .25992681  00000-0  24476-3 0  1534",
                                       "2 28872  96.4736 157.9986 0303955 244.0492 110.6523 16.46015938 10708");
    const Sgp4Propagator model(decaying);
    const ClassicStation site = munich();
    EXPECT_EQ(ClassicClock(model).view(decaying.epoch_day + 50 / 1440.0, site).status, ModelStatus::Ok);
    const SkyView v = ClassicClock(model).view(decaying.epoch_day + 60 / 1440.0, site);
    EXPECT_EQ(v.status, ModelStatus::Decayed);
    EXPECT_STREQ(model_status_text(v.status), "decayed");
    EXPECT_EQ(v.range_km, 0);
    // Elements that no model can use.
    ElementSet bad = decaying;
    bad.eccentricity = 1.2;
    EXPECT_EQ(ClassicClock(Sgp4Propagator(bad)).view(decaying.epoch_day, site).status, ModelStatus::BadElements);
    // The classic model of the same sets has no such state.
    EXPECT_EQ(ClassicClock(ClassicPropagator(decaying.classic)).view(decaying.epoch_day + 1, site).status, ModelStatus::Ok);
}

TEST(Sgp4Propagator, DayNumbersAndTimes) {
    const Sgp4Propagator model(set_of(kIss1, kIss2));
    UtcTime t;
    ASSERT_TRUE(parse_iso8601("2018-01-20T21:34:00Z", t));
    EXPECT_NEAR(ClassicClock(model).day_number_at(t), 20 + (21 * 60 + 34) / 1440.0, 1e-12);
    EXPECT_EQ(ClassicClock(model).time_of_day_number(ClassicClock(model).day_number_at(t)), t);
    ASSERT_TRUE(parse_iso8601("2020-03-01T00:00:00Z", t));
    EXPECT_NEAR(ClassicClock(model).day_number_at(t), 365 + 365 + 60 + 1, 1e-12);  // 2018, 2019, then 1 March 2020
}

}  // namespace
}  // namespace zorp
