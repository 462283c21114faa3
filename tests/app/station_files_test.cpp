// The files of the plan and the station: the stations CSV with the
// rotators' columns, a schedule read back as a station's plan (CSV and
// JSON), the transmitter field as frequencies, the slew time between passes.
#include <gtest/gtest.h>

#include <string>

#include "app/station.h"

namespace zorp {
namespace {

// A setting can be missing in two ways, and both end in the default: HOME's file has no
// slew_el_deg_s column at all, while AWAY has the rotator columns but leaves its cells empty.
TEST(StationFiles, StationsCsvWithTheRotatorsColumns) {
    const auto antennas = antennas_from_csv(
        "name,latitude,longitude,altitude_m,rotator_limits,slew_az_deg_s\n"
        "HOME,52,0,10,-180:540:180,3\n"
        "AWAY,-33.5,200,0,,\n",  // a longitude above 180 is west of Greenwich
        "st.csv");
    ASSERT_EQ(antennas.size(), 2u);
    EXPECT_EQ(antennas[0].name, "HOME");
    EXPECT_EQ(antennas[0].limits, (link::RotatorLimits{-180, 540, 180}));
    EXPECT_DOUBLE_EQ(antennas[0].slew_az_deg_s, 3);
    EXPECT_DOUBLE_EQ(antennas[0].slew_el_deg_s, 6);  // not given: the default
    EXPECT_EQ(antennas[1].limits, (link::RotatorLimits{0, 360, 90}));
    EXPECT_DOUBLE_EQ(antennas[1].slew_az_deg_s, 6);
    // 200 degrees east is stored as 200 - 360 = -160, so longitudes past 180 are accepted and
    // wrapped instead of refused.
    EXPECT_NEAR(antennas[1].observer.where.longitude_deg, -160, 1e-9);
}

TEST(StationFiles, StationsCsvFaultsNameTheLine) {
    const struct {
        const char* text;
        const char* says;
    } cases[] = {
        {"", "st.csv:1: no header"},
        {"name,lat,lon,alt\n", "st.csv:1: the header must begin"},
        {"name,latitude,longitude,altitude_m,colour\nA,1,2,3,red\n", "st.csv:1: unknown column \"colour\""},
        {"name,latitude,longitude,altitude_m,slew_az_deg_s,slew_az_deg_s\n", "twice"},
        {"name,latitude,longitude,altitude_m\nA,91,2,3\n", "st.csv:2: latitude"},
        {"name,latitude,longitude,altitude_m\nA,1,2\n", "st.csv:2: a station takes 4 fields"},
        {"name,latitude,longitude,altitude_m,slew_el_deg_s\nA,1,2,3,-1\n", "st.csv:2: slew_el_deg_s"},
        {"name,latitude,longitude,altitude_m,rotator_limits\nA,1,2,3,0:360\n", "st.csv:2: rotator_limits"},
        {"name,latitude,longitude,altitude_m\nA,1,2,3\nA,4,5,6\n", "st.csv:3: a second station named \"A\""},
        {"name,latitude,longitude,altitude_m\n", "no stations"},
    };
    for (const auto& c : cases) {
        try {
            antennas_from_csv(c.text, "st.csv");
            // Reached only when the reader threw nothing. The failure is not fatal, so the
            // remaining cases still run.
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const ModeInputError& e) {
            // Only a part of the message is compared, so the wording around it may change, but the
            // file name and line number in the expected texts may not.
            EXPECT_NE(e.message.find(c.says), std::string::npos) << e.message;
        }
    }
}

// Both texts list the later pass first, so the checks by index hold only if the reader sorts. The
// quoted ISS name has a comma inside, which must not split the field.
TEST(StationFiles, PlanReadFromTheScheduleCsvAndJson) {
    const std::string csv =
        "station,satellite,norad_id,aos_utc,los_utc,max_elevation,transmitter,priority,value\n"
        "HOME,FOX-1B (AO-91),43017,2018-01-21T01:10:14Z,2018-01-21T01:23:32Z,43.74,145.960,1,13.31\n"
        "\"HOME\",\"ISS, (ZARYA)\",25544,2018-01-21T00:40:09Z,2018-01-21T00:50:51Z,80.56,,3,32.13\n";
    // The js delimiter is needed because the text contains a closing parenthesis followed by a
    // quote, in "FOX-1B (AO-91)", which would end a plain raw string. The second entry also leaves
    // out max_elevation and priority, and is still read.
    const std::string json = R"js([
      {"station": "HOME", "satellite": "FOX-1B (AO-91)", "norad_id": 43017, "aos_utc": "2018-01-21T01:10:14Z",
       "los_utc": "2018-01-21T01:23:32Z", "max_elevation": 43.74, "transmitter": "145.960", "priority": 1.0},
      {"station": "HOME", "satellite": "ISS, (ZARYA)", "norad_id": 25544, "aos_utc": "2018-01-21T00:40:09Z",
       "los_utc": "2018-01-21T00:50:51Z", "transmitter": null}
    ])js";
    for (const std::string& text : {csv, json}) {
        const std::vector<StationPass> plan = read_station_plan(text, "plan");
        ASSERT_EQ(plan.size(), 2u);
        EXPECT_EQ(plan[0].norad_id, 25544);  // by AOS
        EXPECT_EQ(plan[0].satellite, "ISS, (ZARYA)");
        // An empty CSV cell and a JSON null both give an empty text.
        EXPECT_EQ(plan[0].transmitter, "");
        EXPECT_EQ(format_iso8601(plan[0].aos), "2018-01-21T00:40:09Z");
        EXPECT_EQ(format_iso8601(plan[0].los), "2018-01-21T00:50:51Z");
        EXPECT_EQ(plan[1].norad_id, 43017);
        // The transmitter stays text, so its last zero survives; as a number it would come back as
        // 145.96.
        EXPECT_EQ(plan[1].transmitter, "145.960");
        EXPECT_EQ(plan[1].station, "HOME");
    }
}

TEST(StationFiles, PlanFaultsNameTheLineOrEntry) {
    const std::string head = "station,satellite,norad_id,aos_utc,los_utc\n";
    const struct {
        std::string text;
        const char* says;
    } cases[] = {
        {"station,satellite\nA,B\n", "plan:1: the header must name"},
        {head + "A,B,x,2018-01-21T00:40:09Z,2018-01-21T00:50:51Z\n", "plan:2: norad_id"},
        {head + "A,B,1,2018-01-21T00:40:09Z\n", "plan:2: the header has 5 fields, this line 4"},
        {head + "A,B,1,yesterday,2018-01-21T00:50:51Z\n", "plan:2: aos_utc or los_utc"},
        {head + "A,B,1,2018-01-21T00:50:51Z,2018-01-21T00:40:09Z\n", "plan:2: los_utc is not after"},
        {"[{\"norad_id\": 1}]", "plan: pass 1: no aos_utc"},
        {"[{\"norad_id\": \"1\", \"aos_utc\": \"2018-01-21T00:40:09Z\"}]", "pass 1: norad_id"},
        {"[1]", "pass 1: not an object"},
        {"[{", "plan: not JSON"},
    };
    for (const auto& c : cases) {
        try {
            read_station_plan(c.text, "plan");
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const ModeInputError& e) {
            EXPECT_NE(e.message.find(c.says), std::string::npos) << e.message;
        }
    }
}

// The field is in MHz, downlink before the slash and uplink after it, and the results are whole
// hertz: 436.795 becomes 436795000. A missing uplink gives 0. The 10368.125 case needs more than
// 32 bits.
TEST(StationFiles, TransmitterFieldAsFrequencies) {
    const struct {
        const char* text;
        bool ok;
        int64_t down, up;
    } cases[] = {
        {"145.800", true, 145800000, 0},
        {" 436.795/145.850 ", true, 436795000, 145850000},
        {"10368.125", true, 10368125000, 0},
        {"Mode V/U FM", false, 0, 0},
        {"145.800/", false, 0, 0},
        {"", false, 0, 0},
        {"-1", false, 0, 0},
    };
    for (const auto& c : cases) {
        // Starting at -1 shows that the 0 for a missing uplink is written by the call and not left
        // over.
        int64_t down = -1, up = -1;
        EXPECT_EQ(transmitter_frequencies(c.text, down, up), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(down, c.down) << c.text;
            EXPECT_EQ(up, c.up) << c.text;
        }
    }
}

// A single frequency goes into the low field and leaves the high one 0. A low-high range on both
// sides makes the transmitter linear, with or without "inverting".
TEST(StationFiles, TransmitterFieldAsATransmitterOrATransponder) {
    const struct {
        const char* text;
        bool ok, linear, invert;
        double down_low, down_high, up_low, up_high;
    } cases[] = {
        {"145.800", true, false, false, 145.8e6, 0, 0, 0},
        {"436.795/145.850", true, false, false, 436.795e6, 0, 145.85e6, 0},
        {"435.800-435.900/145.900-146.000 inverting", true, true, true, 435.8e6, 435.9e6, 145.9e6, 146e6},
        {"145.925-145.975/29.400-29.450", true, true, false, 145.925e6, 145.975e6, 29.4e6, 29.45e6},
        {"435.900-435.800/145.900-146.000", false, false, false, 0, 0, 0, 0},  // a passband upside down
        {"435.800-435.900/145.900", false, false, false, 0, 0, 0, 0},  // a passband one way only
        {"145.800 inverting", false, false, false, 0, 0, 0, 0},  // only a transponder inverts
        {"Mode U/V", false, false, false, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        Transmitter t;
        // Fatal, unlike the check in the frequency test, because the field checks below mean
        // something only when the result is as expected.
        ASSERT_EQ(pass_transmitter(c.text, t), c.ok) << c.text;
        if (!c.ok) continue;
        EXPECT_EQ(t.is_linear(), c.linear) << c.text;
        EXPECT_EQ(t.invert, c.invert) << c.text;
        EXPECT_DOUBLE_EQ(t.downlink_low_hz, c.down_low) << c.text;
        EXPECT_DOUBLE_EQ(t.downlink_high_hz, c.down_high) << c.text;
        EXPECT_DOUBLE_EQ(t.uplink_low_hz, c.up_low) << c.text;
        EXPECT_DOUBLE_EQ(t.uplink_high_hz, c.up_high) << c.text;
    }
}

// Both axes turn at once, so the longer time counts. First case: azimuth 340 / 4 = 85 s against
// elevation 30 / 2 = 15 s.
TEST(StationFiles, SlewTimeIsTheSlowerAxisTheWayTheLinkTurns) {
    Antenna a;
    a.slew_az_deg_s = 4;
    a.slew_el_deg_s = 2;
    ScheduleCandidate from, to;
    from.end = {350, 10};
    to.start = {10, 40};
    // A 0:360 rotator cannot turn through north: 340 degrees of azimuth.
    EXPECT_DOUBLE_EQ(slew_seconds(a, from, to), 340.0 / 4);
    // Azimuth 350 to 300 takes 50 / 4 = 12.5 s, elevation 10 to 70 takes 60 / 2 = 30 s.
    to.start = {300, 70};
    EXPECT_DOUBLE_EQ(slew_seconds(a, from, to), 60.0 / 2);  // elevation the slower
    // On a travel of more than a turn the next pass starts on the near side.
    a.limits = {-180, 540, 90};
    // The start set above stays at 300, 70 and would give 30 s, so the expected 5 s shows that
    // with this travel the start is worked out from the pass and its track. Azimuth 10 can be
    // reached as 370, and the track then runs on to 390, still below 540.
    to.pass.aos_azimuth = 10;
    to.track = {{0, 10, 0}, {60, 20, 30}, {120, 30, 0}};
    EXPECT_DOUBLE_EQ(slew_seconds(a, from, to), 20.0 / 4);  // 350 -> 370
}

}  // namespace
}  // namespace zorp
