// The rotator and radio are updated on the tracking clock at a fixed rate,
// whatever the number of satellites in the round robin: every reading at
// least kLinkUpdateSeconds after the last update, with the followed
// satellite at that reading's moment.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/errors.h"
#include "tracking_fixture.h"

namespace zorp::test {
namespace {

struct RecordingLink final : TrackingLink {
    std::vector<UtcTime> times;
    std::vector<std::string> names;
    void start() override {}
    void update(const FollowedReading& r) override {
        times.push_back(r.now);
        names.push_back(r.sat ? r.sat->sat_name() : "(none)");
    }
    std::string status_text() const override { return ""; }
    void stop() noexcept override {}
};

UtcTime at(const char* text) {
    UtcTime t;
    EXPECT_TRUE(parse_iso8601(text, t)) << text;
    return t;
}

// 30 readings a second apart (the clock steps a second a reading): 30
// updates, one a reading, with 1, 3 or 9 satellites in the catalogue
// (before, the link was updated on the followed satellite's turn only: 30,
// 10 or 3 times).
TEST(TrackingLink, UpdateRateDoesNotDependOnTheNumberOfSatellites) {
    for (int sats : {1, 3, 9}) {
        SCOPED_TRACE(sats);
        TrackingFixture f{1};
        std::vector<ElementSet> sets;
        const SatElements all[] = {kAo7, kHst, kIss};
        for (int i = 0; i < sats; ++i) sets.push_back(element_set(all[(i + 2) % 3]));  // the ISS first
        f.p.data.cat = make_catalogue(std::move(sets));
        RecordingLink link;
        f.p.dev.link = &link;
        f.p.data.follow_name = "ISS (ZARYA)";
        f.keys("<Idle 30>");
        EXPECT_THROW(run_realtime_tracking(f.screen(), f.t), ProgramExit);
        ASSERT_EQ(link.times.size(), 30u);
        for (size_t i = 0; i < link.times.size(); ++i) {
            // Reading 0 at entry, then readings 1..30 at 12:00:01..12:00:30.
            EXPECT_EQ(link.times[i], add_seconds(at("2018-01-20T12:00:00Z"), double(i + 1)));
            EXPECT_EQ(link.names[i], "ISS (ZARYA)");
        }
    }
}

// Readings of the computer's clock 0.1 s apart: an update every third (the
// first reading a quarter of a second or more after the last update), and
// at once again when the clock is set back.
TEST(TrackingLink, UpdatesAQuarterOfASecondApartOnAFineClock) {
    TrackingFixture f{3};
    RecordingLink link;
    f.p.dev.link = &link;
    follow(f.screen(), f.t, "HST");
    ClockFields local{2018, 1, 20, 12, 0, 0, 0};
    for (int i = 0; i < 30; ++i) {
        local.second = i / 10;
        local.microsecond = i % 10 * 100'000;
        read_utc_clock(f.t.utc, local, 0);
        update_link(f.screen(), f.t);
    }
    ASSERT_EQ(link.times.size(), 10u);
    for (size_t i = 0; i < link.times.size(); ++i) {
        EXPECT_EQ(link.times[i], add_seconds(at("2018-01-20T12:00:00Z"), 0.3 * double(i)));
        EXPECT_EQ(link.names[i], "HST");
    }
    local = {2018, 1, 20, 11, 59, 59, 0};
    read_utc_clock(f.t.utc, local, 0);
    update_link(f.screen(), f.t);
    ASSERT_EQ(link.times.size(), 11u);
    EXPECT_EQ(link.times.back(), at("2018-01-20T11:59:59Z"));
}

// Nothing followed: the link is still served at the fixed rate, without a
// satellite (it keeps its connections, parks and says why); a satellite
// chosen later is sent at the next reading.
TEST(TrackingLink, NothingFollowedStillServesTheLink) {
    TrackingFixture f{3};
    RecordingLink link;
    f.p.dev.link = &link;
    follow(f.screen(), f.t, "");
    ClockFields local{2018, 1, 20, 12, 0, 0, 0};
    read_utc_clock(f.t.utc, local, 0);
    update_link(f.screen(), f.t);
    EXPECT_EQ(link.names, (std::vector<std::string>{"(none)"}));
    follow(f.screen(), f.t, "OSCAR 7 (AO-7)");
    update_link(f.screen(), f.t);
    EXPECT_EQ(link.names, (std::vector<std::string>{"(none)", "OSCAR 7 (AO-7)"}));
}

}  // namespace
}  // namespace zorp::test
