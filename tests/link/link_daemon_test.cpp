// The link against hamlib's real dummy daemons (rotctld -m 1, rigctld -m 1)
// on 127.0.0.1, started by the tests on free ports. What the daemons were
// told is read back from them: the dummy rotator's -vvvv log of the
// positions it accepted (it slews at a few degrees a second, far too slowly
// to wait for), the radio's frequencies with f / i.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "daemon_fixture.h"
#include "link/hamlib_link.h"
#include "pass_fixture.h"
#include "../require.h"

namespace zorp::link {
namespace {

using test::Daemon;
using test::SyntheticPass;

using test::az_apart;

int count_containing(const std::vector<std::string>& messages, const std::string& piece) {
    return int(std::count_if(messages.begin(), messages.end(),
                             [&](const std::string& m) { return m.find(piece) != std::string::npos; }));
}

// Connected: "ROT ok", or the position read back ("ROT 12.3/4.5 TO ...").
bool rotator_connected(const HamlibLink& link) {
    const std::string s = link.rotator_status();
    return s.rfind("ROT ", 0) == 0 && s != "ROT --";
}

class HamlibDaemons : public ::testing::Test {
protected:
    void SetUp() override {
        ZORP_REQUIRE_PROGRAM("rotctld", "libhamlib-utils");
        ZORP_REQUIRE_PROGRAM("rigctld", "libhamlib-utils");
    }
};

// The readings of one tracked pass, with the pass engine's view: the next
// rise before it, the track throughout, nothing known after it.
struct PassRun {
    SyntheticPass pass;
    std::vector<PassSample> track;

    explicit PassRun(SyntheticPass p) : pass(p), track(p.track(10)) {}

    LinkReading at(double t, double rr = 0) const {
        LinkReading r;
        r.clock_s = t;
        r.up = t >= pass.start && t <= pass.set();
        r.az_deg = pass.az(t);
        r.el_deg = r.up ? pass.el(t) : -5;
        r.range_rate_km_s = rr;
        if (t < pass.start) {
            r.rise_known = true;
            r.rise_clock_s = pass.start;
            r.rise_az_deg = pass.az0;
        }
        if (t <= pass.set()) r.pass = track;
        return r;
    }
};

struct RotatorCase {
    const char* name;
    const char* limits;
    std::vector<std::string> daemon_args;
    bool flipped;
    AzEl waits_at;  // the rise position
    int swings;
};

void PrintTo(const RotatorCase& c, std::ostream* os) {
    *os << c.name;
}

class HamlibRotatorPass : public HamlibDaemons, public ::testing::WithParamInterface<RotatorCase> {};

// A pass from 300 over north to 60 degrees, the rotator told where to go
// through a real rotctld.
TEST_P(HamlibRotatorPass, AcrossNorth) {
    const RotatorCase& c = GetParam();
    std::vector<std::string> args = {"-vvvv"};
    args.insert(args.end(), c.daemon_args.begin(), c.daemon_args.end());
    Daemon rot("rotctld", test::free_port(), args);
    ASSERT_TRUE(rot.start()) << "rotctld did not start";

    LinkConfig cfg = test::scripted_config();
    cfg.rotator = rot.endpoint();
    std::string error;
    RotatorLimits limits;
    ASSERT_TRUE(parse_rotator_limits(c.limits, limits, error)) << error;
    cfg.limits = limits;
    HamlibLink link(cfg);
    const PassRun run(SyntheticPass{300, 120, 50, 600, 60});

    std::vector<std::pair<double, AzEl>> sent;  // tracking clock, position accepted
    for (double t = 0; t <= 700; t += 0.5) {
        link.update(run.at(t));
        for (const AzEl& p : rot.new_commanded()) sent.emplace_back(t, p);
        ASSERT_FALSE(sent.empty()) << "nothing at the start";
        if (!run.at(t).up) continue;
        // Never further from the satellite than the threshold and a
        // second's motion.
        const AzEl& last = sent.back().second;
        const double sat_az = run.pass.az(t) + (c.flipped ? 180 : 0);
        const double sat_el = c.flipped ? 180 - run.pass.el(t) : run.pass.el(t);
        if (c.swings == 0) {
            ASSERT_LE(az_apart(last.az, sat_az), 2.3) << "t=" << t;
            ASSERT_LE(std::fabs(last.el - sat_el), 2.3) << "t=" << t;
        }
    }
    EXPECT_TRUE(rotator_connected(link));
    EXPECT_EQ(sent.front().first, 0);
    EXPECT_EQ(sent.front().second, c.waits_at);

    int swings = 0;
    for (size_t i = 0; i < sent.size(); ++i) {
        const auto& [t, p] = sent[i];
        EXPECT_GE(p.az, limits.az_min);
        EXPECT_LE(p.az, limits.az_max);
        EXPECT_GE(p.el, 0);
        EXPECT_LE(p.el, limits.el_max);
        if (i > 0) {
            EXPECT_GE(t - sent[i - 1].first, 1.0) << "more than once a second at t=" << t;
            if (std::fabs(p.az - sent[i - 1].second.az) > 90) ++swings;
        }
        if (!run.at(t).up) continue;
        // The command is the satellite's direction at the time, to the 0.01
        // degree of the command.
        if (c.flipped) {
            EXPECT_LE(az_apart(p.az, run.pass.az(t) + 180), 0.0051) << "t=" << t;
            EXPECT_NEAR(p.el, 180 - run.pass.el(t), 0.0051) << "t=" << t;
        } else {
            EXPECT_LE(az_apart(p.az, run.pass.az(t)), 0.0051) << "t=" << t;
            EXPECT_NEAR(p.el, run.pass.el(t), 0.0051) << "t=" << t;
        }
    }
    EXPECT_EQ(swings, c.swings);
    EXPECT_GT(sent.size(), 30u);
}

INSTANTIATE_TEST_SUITE_P(
    HamlibLimits, HamlibRotatorPass,
    ::testing::Values(
        // The physical limit of a 0:360 rotator: it swings round once, at north.
        RotatorCase{"Ordinary0to360", "0:360:90", {}, false, {300, 0}, 1},
        RotatorCase{"Wide", "-180:540:90", {"-C", "min_az=-180,max_az=540"}, false, {300, 0}, 0},
        RotatorCase{"Overlap0to450", "0:450:90", {"-C", "min_az=0,max_az=450"}, false, {300, 0}, 0},
        RotatorCase{"Flip", "0:360:180", {"-C", "min_az=0,max_az=360,max_el=180"}, true, {120, 180}, 0}),
    [](const ::testing::TestParamInfo<RotatorCase>& i) { return std::string(i.param.name); });

// Below the horizon the rotator waits at the next rise; with a park
// position it parks and leaves the park three minutes before the rise; on
// the way out it parks.
TEST_F(HamlibDaemons, WaitsForTheRiseOrParks) {
    struct Case {
        const char* name;
        std::optional<AzEl> park;
        std::vector<std::pair<double, AzEl>> below;  // every command while the satellite is down
        AzEl last;                                   // after close()
    } cases[] = {
        {"no park", std::nullopt, {{0, {200, 0}}, {1201, {40, 0}}}, {40, 0}},
        {"park", AzEl{0, 90}, {{0, {0, 90}}, {420, {200, 0}}, {1201, {0, 90}}, {2220, {40, 0}}}, {0, 90}},
    };
    for (const Case& c : cases) {
        Daemon rot("rotctld", test::free_port(), {"-vvvv"});
        ASSERT_TRUE(rot.start()) << "rotctld did not start";
        LinkConfig cfg = test::scripted_config();
        cfg.rotator = rot.endpoint();
        cfg.limits = RotatorLimits{0, 360, 90};
        cfg.park = c.park;
        HamlibLink link(cfg);
        const PassRun a(SyntheticPass{200, 120, 40, 600, 600});
        const PassRun b(SyntheticPass{40, 120, 40, 600, 2400});
        std::vector<std::pair<double, AzEl>> below;
        int during_a = 0;
        for (double t = 0; t < 2400; t += 1) {
            LinkReading r = t <= a.pass.set() ? a.at(t) : b.at(t);
            link.update(r);
            for (const AzEl& p : rot.new_commanded()) {
                if (r.up)
                    ++during_a;
                else
                    below.emplace_back(t, p);
            }
        }
        EXPECT_EQ(below, c.below) << c.name;
        EXPECT_GT(during_a, 20) << c.name;
        link.close();
        const auto after = rot.new_commanded();
        if (c.park) {
            EXPECT_EQ(after, (std::vector<AzEl>{*c.park})) << c.name;
        } else {
            EXPECT_TRUE(after.empty()) << c.name;
        }
        link.update(b.at(2400));  // closed: nothing more
        EXPECT_TRUE(rot.new_commanded().empty()) << c.name;
    }
}

// Neither daemon runs at the start; both come up at 8 s. The link tries at
// 0, 1, 3, 7 and 15 s (backoff 1, 2, 4, 8 s) and connects at 15 s.
TEST_F(HamlibDaemons, ComeUpLater) {
    Daemon rot("rotctld", test::free_port(), {"-vvvv"});
    Daemon rig("rigctld", test::free_port(), {});
    LinkConfig cfg = test::scripted_config();
    cfg.rotator = rot.endpoint();
    cfg.radio = rig.endpoint();
    cfg.downlink_hz = 145'800'000;
    HamlibLink link(cfg);
    const PassRun run(SyntheticPass{100, 60, 30, 600, 0});

    std::map<double, std::vector<std::string>> messages;
    std::vector<double> ok_at;
    for (double t = 0; t <= 20; t += 0.5) {
        link.update(run.at(t, 3.0));
        for (std::string& m : link.take_messages()) messages[t].push_back(std::move(m));
        if (rotator_connected(link) && link.radio_status() == "RIG ok") ok_at.push_back(t);
        if (t < 15) {
            EXPECT_EQ(link.rotator_status(), "ROT --") << "t=" << t;
            EXPECT_EQ(link.radio_status(), "RIG --") << "t=" << t;
        }
        if (t == 8) {
            ASSERT_TRUE(rot.start());
            ASSERT_TRUE(rig.start());
        }
    }
    ASSERT_FALSE(ok_at.empty());
    EXPECT_EQ(ok_at.front(), 15);
    EXPECT_EQ(ok_at.size(), 11u);  // and stays so

    std::vector<double> when;
    for (const auto& [t, lines] : messages) when.push_back(t);
    EXPECT_EQ(when, (std::vector<double>{0, 1, 3, 7, 15}));
    int retry = 1;
    for (double t : {0.0, 1.0, 3.0, 7.0}) {
        const std::string want = "(Connection refused); retrying in " + std::to_string(retry) + " s";
        EXPECT_EQ(count_containing(messages[t], want), 2) << "t=" << t << ::testing::PrintToString(messages[t]);
        retry *= 2;
    }
    EXPECT_EQ(count_containing(messages[15], "connected"), 2);
    EXPECT_EQ(count_containing(messages[15], "rotator 127.0.0.1:" + std::to_string(rot.port()) + ": connected"), 1);

    // Sent at once on connecting.
    const auto p = rot.commanded();
    ASSERT_FALSE(p.empty());
    EXPECT_EQ(p.front(), (AzEl{std::round(run.pass.az(15) * 100) / 100, std::round(run.pass.el(15) * 100) / 100}));
    EXPECT_EQ(test::Client(rig.port()).ask("f", 1), (std::vector<std::string>{std::to_string(doppler_downlink_hz(145'800'000, 3.0))}));
}

// Both daemons are killed in the middle of a pass and started again: the
// link notices at the next step, retries a second later and sends the
// current position and frequency at once.
TEST_F(HamlibDaemons, KilledAndRestarted) {
    Daemon rot("rotctld", test::free_port(), {"-vvvv"});
    Daemon rig("rigctld", test::free_port(), {});
    ASSERT_TRUE(rot.start());
    ASSERT_TRUE(rig.start());
    LinkConfig cfg = test::scripted_config();
    cfg.rotator = rot.endpoint();
    cfg.radio = rig.endpoint();
    cfg.downlink_hz = 435'300'000;
    HamlibLink link(cfg);
    const PassRun run(SyntheticPass{100, 60, 30, 600, 0});
    auto rr = [](double t) { return 6.0 - t * 0.1; };

    for (double t = 0; t <= 5; t += 0.5) link.update(run.at(t, rr(t)));
    ASSERT_TRUE(rotator_connected(link));
    ASSERT_EQ(link.radio_status(), "RIG ok");
    link.take_messages();
    rot.kill();
    rig.kill();

    // The daemons' end reaches this side at once over loopback; allow a
    // loaded machine a little time all the same.
    EXPECT_TRUE(test::wait_until([&] {
        link.update(run.at(5.5, rr(5.5)));
        return link.rotator_status() == "ROT --" && link.radio_status() == "RIG --";
    }));
    const auto lost = link.take_messages();
    EXPECT_EQ(count_containing(lost, "connection lost ("), 2) << ::testing::PrintToString(lost);
    EXPECT_EQ(count_containing(lost, "retrying in 1 s"), 2) << ::testing::PrintToString(lost);

    ASSERT_TRUE(rot.start());
    ASSERT_TRUE(rig.start());
    rot.new_commanded();  // only what comes after the restart
    const size_t before = rot.commanded().size();
    link.update(run.at(6.0, rr(6.0)));
    EXPECT_EQ(link.rotator_status(), "ROT --");
    link.update(run.at(6.5, rr(6.5)));
    EXPECT_TRUE(rotator_connected(link));
    EXPECT_EQ(link.radio_status(), "RIG ok");
    const auto p = rot.commanded();
    ASSERT_EQ(p.size(), before + 1);
    EXPECT_EQ(p.back(), (AzEl{std::round(run.pass.az(6.5) * 100) / 100, std::round(run.pass.el(6.5) * 100) / 100}));
    EXPECT_EQ(test::Client(rig.port()).ask("f", 1),
              (std::vector<std::string>{std::to_string(doppler_downlink_hz(435'300'000, rr(6.5)))}));
}

// A flip configuration on a rotctld that is not allowed past 90 degrees of
// elevation: every flipped position is refused, and that is said once.
TEST_F(HamlibDaemons, RefusedPositionReportedOnce) {
    Daemon rot("rotctld", test::free_port(), {"-vvvv"});
    ASSERT_TRUE(rot.start());
    LinkConfig cfg = test::scripted_config();
    cfg.rotator = rot.endpoint();
    cfg.limits = {0, 360, 180};
    HamlibLink link(cfg);
    const PassRun run(SyntheticPass{300, 120, 50, 600, 30});
    std::vector<std::string> messages;
    for (double t = 0; t <= 200; t += 0.5) {
        link.update(run.at(t));
        for (std::string& m : link.take_messages()) messages.push_back(std::move(m));
    }
    EXPECT_TRUE(rotator_connected(link));
    EXPECT_GT(rot.position_requests(), 10);
    EXPECT_TRUE(rot.commanded().empty());
    EXPECT_EQ(count_containing(messages, "refused"), 1) << ::testing::PrintToString(messages);
    EXPECT_EQ(count_containing(messages, "'P 120.00 180.00' refused: RPRT -1 (invalid parameter)"), 1)
        << ::testing::PrintToString(messages);
}

// Doppler tuning read back from rigctld, without and with its VFO mode
// (rigctld -o, where every command names its VFO).
struct RadioCase {
    const char* name;
    std::vector<std::string> daemon_args;
    std::string vfo;  // what a query names
};

void PrintTo(const RadioCase& c, std::ostream* os) {
    *os << c.name;
}

class HamlibRadio : public HamlibDaemons, public ::testing::WithParamInterface<RadioCase> {};

TEST_P(HamlibRadio, FollowsDoppler) {
    const RadioCase& c = GetParam();
    Daemon rig("rigctld", test::free_port(), c.daemon_args);
    ASSERT_TRUE(rig.start());
    LinkConfig cfg = test::scripted_config();
    cfg.radio = rig.endpoint();
    cfg.downlink_hz = 145'800'000;
    cfg.uplink_hz = 435'300'000;
    HamlibLink link(cfg);
    const PassRun run(SyntheticPass{100, 60, 30, 600, 0});
    auto rr = [](double t) { return 7.0 - t * 0.05; };
    test::Client ask(rig.port());
    // The dummy radio takes 20 to 40 ms for each frequency it is set to.
    for (double t = 0; t <= 300; t += 10) {
        link.update(run.at(t, rr(t)));
        if (std::fmod(t, 50) != 0) continue;
        EXPECT_EQ(ask.ask("f" + c.vfo, 1),
                  (std::vector<std::string>{std::to_string(doppler_downlink_hz(145'800'000, rr(t)))}))
            << "t=" << t;
        EXPECT_EQ(ask.ask("i" + c.vfo, 1),
                  (std::vector<std::string>{std::to_string(doppler_uplink_hz(435'300'000, rr(t)))}))
            << "t=" << t;
    }
    EXPECT_EQ(ask.ask("s" + c.vfo, 2), (std::vector<std::string>{"1", "VFOB"}));
    // Below the horizon the radio is left alone.
    LinkReading down = run.at(300.5, -7.0);
    down.el_deg = -0.1;
    link.update(down);
    EXPECT_EQ(ask.ask("f" + c.vfo, 1),
              (std::vector<std::string>{std::to_string(doppler_downlink_hz(145'800'000, rr(300)))}));
    const auto messages = link.take_messages();
    EXPECT_EQ(count_containing(messages, "refused"), 0) << ::testing::PrintToString(messages);
    EXPECT_EQ(count_containing(messages, "VFO mode"), c.vfo.empty() ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(HamlibModes, HamlibRadio,
                         ::testing::Values(RadioCase{"Plain", {}, ""}, RadioCase{"VfoMode", {"-o"}, " currVFO"}),
                         [](const ::testing::TestParamInfo<RadioCase>& i) { return std::string(i.param.name); });

// At connection the link reads the rotator's own limits (\dump_state of a
// rotctld given its limits with -C): limits given beyond them are reported
// once, limits not given are taken from the rotator.
TEST_F(HamlibDaemons, RotatorsOwnLimits) {
    struct Case {
        const char* name;
        std::vector<std::string> daemon_args;
        std::optional<RotatorLimits> given;
        RotatorLimits used;
        const char* message;  // expected once
    } cases[] = {
        {"wider than the rotator's", {"-C", "min_az=0,max_az=360,max_el=90"}, RotatorLimits{-180, 540, 180},
         {-180, 540, 180}, "--rotator-limits -180:540:180 exceed the rotator's own limits 0:360:90"},
        {"elevation alone beyond", {"-C", "min_az=0,max_az=360,max_el=90"}, RotatorLimits{0, 360, 180},
         {0, 360, 180}, "--rotator-limits 0:360:180 exceed the rotator's own limits 0:360:90"},
        {"inside the rotator's", {}, RotatorLimits{0, 360, 90}, {0, 360, 90}, nullptr},
        {"none given: the dummy's own", {}, std::nullopt, {-180, 450, 90},
         "using the rotator's own limits -180:450:90"},
        {"none given: set with -C", {"-C", "min_az=0,max_az=450,max_el=180"}, std::nullopt, {0, 450, 180},
         "using the rotator's own limits 0:450:180"},
    };
    for (const Case& c : cases) {
        Daemon rot("rotctld", test::free_port(), c.daemon_args);
        ASSERT_TRUE(rot.start()) << c.name;
        LinkConfig cfg = test::scripted_config();
        cfg.rotator = rot.endpoint();
        cfg.limits = c.given;
        HamlibLink link(cfg);
        const PassRun run(SyntheticPass{100, 60, 30, 600, 0});
        std::vector<std::string> messages;
        for (double t = 0; t <= 5; t += 1) {
            link.update(run.at(t));
            for (std::string& m : link.take_messages()) messages.push_back(std::move(m));
        }
        // Once more after a new connection: still said once.
        rot.kill();
        ASSERT_TRUE(rot.start());
        for (double t = 6; t <= 12; t += 1) {
            link.update(run.at(t));
            for (std::string& m : link.take_messages()) messages.push_back(std::move(m));
        }
        EXPECT_TRUE(rotator_connected(link)) << c.name << ::testing::PrintToString(messages);
        EXPECT_EQ(link.limits(), c.used) << c.name;
        EXPECT_EQ(count_containing(messages, "limits"), c.message ? 1 : 0)
            << c.name << ::testing::PrintToString(messages);
        if (c.message) {
            EXPECT_EQ(count_containing(messages, c.message), 1) << c.name << ::testing::PrintToString(messages);
        }
    }
}

// The position read back from the dummy rotator, which slews a few degrees
// a second: the status row shows where it is beside where it was sent,
// until it gets there.
TEST_F(HamlibDaemons, PositionReadBack) {
    Daemon rot("rotctld", test::free_port(), {});
    ASSERT_TRUE(rot.start());
    LinkConfig cfg = test::scripted_config();
    cfg.rotator = rot.endpoint();
    cfg.limits = RotatorLimits{0, 360, 90};
    HamlibLink link(cfg);
    LinkReading r;
    r.up = true;
    r.az_deg = 12;
    r.el_deg = 8;
    std::vector<std::string> statuses;
    const bool arrived = test::wait_until([&] {
        r.clock_s += 1;  // a second of the tracking clock at each step
        link.update(r);
        const std::string s = link.rotator_status();
        if (statuses.empty() || statuses.back() != s) statuses.push_back(s);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return s == "ROT 12.0/8.0 TO 12.0/8.0";
    });
    ASSERT_TRUE(arrived) << ::testing::PrintToString(statuses);
    // On its way: read back short of the target, each a real position of
    // the dummy's slew (both axes move alike from 0/0).
    ASSERT_GE(statuses.size(), 3u) << ::testing::PrintToString(statuses);
    int on_the_way = 0;
    for (const std::string& s : statuses) {
        double az = 0, el = 0;
        if (std::sscanf(s.c_str(), "ROT %lf/%lf TO 12.0/8.0", &az, &el) != 2) continue;
        EXPECT_LE(az, 12) << s;
        EXPECT_LE(el, 8) << s;
        if (az < 12 || el < 8) ++on_the_way;
    }
    EXPECT_GE(on_the_way, 1) << ::testing::PrintToString(statuses);
    ASSERT_TRUE(link.read_back());
    EXPECT_NEAR(link.read_back()->az, 12, 0.05);
    EXPECT_NEAR(link.read_back()->el, 8, 0.05);
    const auto messages = link.take_messages();
    EXPECT_EQ(count_containing(messages, "stuck"), 0) << ::testing::PrintToString(messages);
}

// A linear transponder through the real rigctld: the downlink at the
// passband's centre (or at --downlink inside it), the uplink following it
// through the passband (upright or inverting), each corrected for its own
// Doppler shift, read back with f and i at several times of a pass.
TEST_F(HamlibDaemons, LinearTransponderUplinkFollows) {
    struct Case {
        const char* name;
        bool invert;
        int64_t downlink_hz;  // --downlink; 0: none
        int64_t down, up;     // the nominal pair
    } cases[] = {
        {"inverting, centre", true, 0, 145'895'000, 435'135'000},
        {"inverting, --downlink in the passband", true, 145'885'500, 145'885'500, 435'144'500},
        {"upright, centre", false, 0, 145'895'000, 435'135'000},
        {"upright, --downlink in the passband", false, 145'885'500, 145'885'500, 435'125'500},
    };
    for (const Case& c : cases) {
        Daemon rig("rigctld", test::free_port(), {});
        ASSERT_TRUE(rig.start()) << c.name;
        Transmitter t;
        t.description = c.invert ? "Mode U/V inverting" : "Mode U/V upright";
        t.alive = true;
        t.type = "Transponder";
        t.invert = c.invert;
        t.uplink_low_hz = 435'120'000;
        t.uplink_high_hz = 435'150'000;
        t.downlink_low_hz = 145'880'000;
        t.downlink_high_hz = 145'910'000;
        LinkConfig cfg = test::scripted_config();
        cfg.radio = rig.endpoint();
        cfg.downlink_hz = c.downlink_hz;
        cfg.transmitter = t;
        HamlibLink link(cfg);
        EXPECT_EQ(link.radio_status(), "RIG -- " + t.description) << c.name;
        const PassRun run(SyntheticPass{100, 60, 30, 600, 0});
        auto rr = [](double s) { return 6.5 - s * (13.0 / 600); };  // receding to approaching
        test::Client ask(rig.port());
        int checked = 0;
        for (double s = 0; s <= 600; s += 50) {
            link.update(run.at(s, rr(s)));
            if (std::fmod(s, 100) != 0) continue;
            const int64_t f = std::llround(double(c.down) * (1 - rr(s) / kSpeedOfLightKmS));
            const int64_t i = std::llround(double(c.up) * (1 + rr(s) / kSpeedOfLightKmS));
            EXPECT_EQ(ask.ask("f", 1), (std::vector<std::string>{std::to_string(f)})) << c.name << " t=" << s;
            EXPECT_EQ(ask.ask("i", 1), (std::vector<std::string>{std::to_string(i)})) << c.name << " t=" << s;
            // What the satellite hears is the nominal uplink, to a Hz or two.
            EXPECT_LE(std::fabs(double(i) * (1 - rr(s) / kSpeedOfLightKmS) - double(c.up)), 2.0) << c.name;
            ++checked;
        }
        EXPECT_EQ(checked, 7) << c.name;
        EXPECT_EQ(link.radio_status(), "RIG ok " + t.description) << c.name;
        const auto messages = link.take_messages();
        EXPECT_EQ(count_containing(messages, "refused"), 0) << c.name << ::testing::PrintToString(messages);
    }
}

// A host name is looked up (off the tracking loop's thread) and each of its
// addresses tried: "localhost" may give ::1 first, where this daemon does
// not listen.
TEST_F(HamlibDaemons, HostName) {
    Daemon rot("rotctld", test::free_port(), {"-vvvv"});
    ASSERT_TRUE(rot.start());
    LinkConfig cfg = test::scripted_config();
    cfg.rotator = Endpoint{"localhost", rot.port()};
    HamlibLink link(cfg);
    link.update(PassRun(SyntheticPass{100, 60, 30, 600, 0}).at(0));
    EXPECT_TRUE(rotator_connected(link)) << ::testing::PrintToString(link.take_messages());
    EXPECT_EQ(rot.commanded(), (std::vector<AzEl>{{100, 0}}));
}

}  // namespace
}  // namespace zorp::link
