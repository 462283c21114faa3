// The link against a small fake daemon: the exact command texts, the rate
// limits and the threshold, refusals and silent daemons.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "daemon_fixture.h"
#include "link/hamlib_link.h"

namespace zorp::link {
namespace {

using test::FakeDaemon;

LinkReading up_at(double t, double az, double el, double rr = 0) {
    LinkReading r;
    r.clock_s = t;
    r.az_deg = az;
    r.el_deg = el;
    r.range_rate_km_s = rr;
    r.up = true;
    return r;
}

std::vector<std::string> starting_with(const std::vector<std::string>& lines, char letter) {
    std::vector<std::string> out;
    for (const std::string& l : lines)
        if (!l.empty() && l[0] == letter) out.push_back(l);
    return out;
}

int count_containing(const std::vector<std::string>& messages, const std::string& piece) {
    return int(std::count_if(messages.begin(), messages.end(),
                             [&](const std::string& m) { return m.find(piece) != std::string::npos; }));
}

TEST(LinkFakeDaemon, ExactCommandTexts) {
    FakeDaemon rot, rig;
    LinkConfig cfg = test::scripted_config();
    cfg.rotator = rot.endpoint();
    cfg.radio = rig.endpoint();
    cfg.downlink_hz = 145'800'000;
    cfg.uplink_hz = 435'300'000;
    HamlibLink link(cfg);
    EXPECT_EQ(link.rotator_status(), "ROT --");
    EXPECT_EQ(link.radio_status(), "RIG --");

    link.update(up_at(100, 123.456, 10.254, 7.0));
    // The rotator's state first, then the position, then it is read back.
    EXPECT_EQ(link.rotator_status(), "ROT 123.5/10.2 TO 123.5/10.2");
    EXPECT_EQ(link.radio_status(), "RIG ok");
    EXPECT_EQ(rot.lines(), (std::vector<std::string>{"\\dump_state", "P 123.46 10.25", "p"}));
    EXPECT_EQ(rig.lines(), (std::vector<std::string>{"\\chk_vfo", "F 145796596", "S 1 VFOB", "I 435310164"}));

    // Split is set once per connection; a changed range rate retunes both.
    link.update(up_at(101, 126.0, 10.5, -2.5));
    EXPECT_EQ(rot.lines(), (std::vector<std::string>{"\\dump_state", "P 123.46 10.25", "p", "P 126.00 10.50", "p"}));
    EXPECT_EQ(rig.lines(), (std::vector<std::string>{"\\chk_vfo", "F 145796596", "S 1 VFOB", "I 435310164",
                                                     "F 145801216", "I 435296370"}));
    const auto messages = link.take_messages();
    EXPECT_EQ(count_containing(messages, "connected"), 2);
    EXPECT_EQ(count_containing(messages, "refused"), 0);
    EXPECT_EQ(count_containing(messages, "using the rotator's own limits 0:360:90"), 1)
        << ::testing::PrintToString(messages);
    // Closing says goodbye to both.
    link.close();
    EXPECT_TRUE(test::wait_until([&] { return rot.lines().back() == "q" && rig.lines().back() == "q"; }))
        << ::testing::PrintToString(rot.lines()) << ::testing::PrintToString(rig.lines());
}

TEST(LinkFakeDaemon, BeaconWhenNoDownlinkAndNothingWithoutEither) {
    FakeDaemon rig;
    LinkConfig cfg = test::scripted_config();
    cfg.radio = rig.endpoint();
    HamlibLink link(cfg);
    LinkReading r = up_at(0, 10, 10, 7.0);
    r.beacon_hz = 145'800'000;
    link.update(r);
    r = up_at(1, 10, 10, 6.0);  // no beacon: nothing to tune
    link.update(r);
    EXPECT_EQ(rig.lines(), (std::vector<std::string>{"\\chk_vfo", "F 145796596"}));
}

// The rotator: a command when an axis has moved by the threshold, at most
// once a second of the tracking clock, always at the start.
TEST(LinkFakeDaemon, RotatorThresholdAndOncePerSecond) {
    struct Case {
        const char* name;
        double az_rate, el_rate;  // degrees per second
        double threshold;
        std::vector<double> times;  // tracking clock of each command
    } cases[] = {
        {"fast: once a second", 5, 0, 2, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {"slow: at the threshold", 0.5, 0, 2, {0, 4, 8}},
        {"elevation alone", 0, 1, 2, {0, 2, 4, 6, 8, 10}},
        {"finer threshold", 0.5, 0, 0.5, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {"still", 0, 0, 2, {0}},
    };
    for (const Case& c : cases) {
        FakeDaemon rot;
        LinkConfig cfg = test::scripted_config();
        cfg.rotator = rot.endpoint();
        cfg.threshold_deg = c.threshold;
        HamlibLink link(cfg);
        std::vector<double> times;
        size_t seen = 0;
        for (int step = 0; step <= 100; ++step) {  // every 0.1 s for 10 s
            const double t = step / 10.0;
            link.update(up_at(t, 100 + c.az_rate * t, 20 + c.el_rate * t));
            const auto lines = starting_with(rot.lines(), 'P');
            for (; seen < lines.size(); ++seen) times.push_back(t);
        }
        EXPECT_EQ(times, c.times) << c.name;
        const auto lines = starting_with(rot.lines(), 'P');
        if (!lines.empty()) {
            EXPECT_EQ(lines.front(), "P 100.00 20.00") << c.name;
        }
    }
}

// The radio: at most ten updates a second, only on a change of at least
// 1 Hz, only while the elevation is at least 0.
TEST(LinkFakeDaemon, RadioTenPerSecondOnlyOnChange) {
    FakeDaemon rig;
    LinkConfig cfg = test::scripted_config();
    cfg.radio = rig.endpoint();
    cfg.downlink_hz = 145'800'000;
    HamlibLink link(cfg);

    std::vector<double> times;
    size_t seen = 1;  // after \chk_vfo
    auto step = [&](double t, double rr, double el) {
        link.update(up_at(t, 100, el, rr));
        const auto lines = rig.lines();
        for (; seen < lines.size(); ++seen) times.push_back(t);
    };
    // Readings 50 a second, the range rate changing by 2 Hz worth each time.
    for (int i = 0; i < 100; ++i) step(i * 0.02, 7.0 - i * 0.004, 10);
    ASSERT_EQ(times.size(), 20u);
    for (size_t i = 0; i < times.size(); ++i) EXPECT_NEAR(times[i], i * 0.1, 1e-9);
    // Unchanged: nothing more.
    times.clear();
    for (int i = 100; i < 150; ++i) step(i * 0.02, 6.6, 10);
    EXPECT_EQ(times, (std::vector<double>{2.0}));  // the one change to 6.6
    times.clear();
    // A change below 1 Hz: nothing.
    for (int i = 150; i < 160; ++i) step(i * 0.02, 6.6 + 1e-6, 10);
    EXPECT_TRUE(times.empty());
    // Below the horizon: nothing, whatever the range rate.
    for (int i = 160; i < 200; ++i) step(i * 0.02, 5.0 - i * 0.01, -0.5);
    EXPECT_TRUE(times.empty());
    const auto lines = rig.lines();
    EXPECT_EQ(lines[1], "F 145796596");
}

TEST(LinkFakeDaemon, RefusalsReportedOncePerKind) {
    FakeDaemon rot([](const std::string&) { return std::optional<std::string>("RPRT -1"); });
    FakeDaemon rig([](const std::string& line) -> std::optional<std::string> {
        if (line == "\\chk_vfo") return "0";
        if (line[0] == 'S') return "RPRT -11";
        if (line[0] == 'I') return "RPRT -9";
        return "RPRT 0";
    });
    LinkConfig cfg = test::scripted_config();
    cfg.rotator = rot.endpoint();
    cfg.radio = rig.endpoint();
    cfg.downlink_hz = 145'800'000;
    cfg.uplink_hz = 435'300'000;
    HamlibLink link(cfg);
    std::vector<std::string> messages;
    for (int i = 0; i < 100; ++i) {
        link.update(up_at(i * 0.5, 10 + i, 30, 7.0 - i * 0.01));
        for (std::string& m : link.take_messages()) messages.push_back(std::move(m));
    }
    // Still sending (a refusal is no reason to stop), still connected.
    EXPECT_GT(starting_with(rot.lines(), 'P').size(), 40u);
    EXPECT_GT(starting_with(rig.lines(), 'I').size(), 40u);
    EXPECT_EQ(link.rotator_status(), "ROT ok");
    // P, p (asked once: a rotator that cannot say where it is is not asked
    // again), S and I.
    EXPECT_EQ(starting_with(rot.lines(), 'p').size(), 1u);
    EXPECT_EQ(count_containing(messages, "refused"), 4) << ::testing::PrintToString(messages);
    EXPECT_EQ(count_containing(messages, "'p' refused: RPRT -1"), 1);
    EXPECT_EQ(count_containing(messages, "rotator 127.0.0.1:" + std::to_string(rot.port()) +
                                             ": 'P 10.00 30.00' refused: RPRT -1 (invalid parameter)"),
              1);
    EXPECT_EQ(count_containing(messages, "'S 1 VFOB' refused: RPRT -11 (function not available)"), 1);
    EXPECT_EQ(count_containing(messages, "'I 435310164' refused: RPRT -9"), 1);
}

TEST(LinkFakeDaemon, SilentDaemonIsDroppedAndRetried) {
    FakeDaemon rot([](const std::string&) { return std::nullopt; });
    LinkConfig cfg = test::scripted_config();
    cfg.rotator = rot.endpoint();
    cfg.timeouts.reply_ms = 200;
    HamlibLink link(cfg);
    link.update(up_at(0, 10, 10));
    EXPECT_EQ(link.rotator_status(), "ROT --");
    const auto messages = link.take_messages();
    EXPECT_EQ(count_containing(messages, "connection lost (no reply within 0.2 s); retrying in 1 s"), 1)
        << ::testing::PrintToString(messages);
    link.update(up_at(0.5, 10, 10));
    EXPECT_EQ(rot.lines().size(), 1u);  // not yet retried
    link.update(up_at(1.0, 10, 10));    // retried, and dropped again
    EXPECT_TRUE(test::wait_until([&] { return rot.lines().size() >= 2; }));
    // Nothing is sent before the rotator's state has come.
    EXPECT_EQ(rot.lines(), (std::vector<std::string>{"\\dump_state", "\\dump_state"}));
    EXPECT_EQ(count_containing(link.take_messages(), "retrying in 2 s"), 1);
}

// Outside scripted mode an update never waits for the daemon: a daemon
// that does not answer costs nothing until its reply is overdue.
TEST(LinkFakeDaemon, InteractiveUpdatesNeverWait) {
    FakeDaemon rot([](const std::string&) { return std::nullopt; });
    LinkConfig cfg;
    cfg.rotator = rot.endpoint();
    cfg.timeouts.reply_ms = 2500;
    HamlibLink link(cfg);
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    double t = 0;
    while (rot.lines().empty() && Clock::now() - start < std::chrono::seconds(10)) {
        const auto before = Clock::now();
        link.update(up_at(t, 10, 10));
        EXPECT_LT(Clock::now() - before, std::chrono::milliseconds(1000));
        t += 0.1;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(rot.lines(), (std::vector<std::string>{"\\dump_state"}));
    EXPECT_EQ(link.rotator_status(), "ROT ok");
    // The reply becomes overdue after 2.5 s of real time: then dropped.
    while (link.rotator_status() == "ROT ok" && Clock::now() - start < std::chrono::seconds(20)) {
        const auto before = Clock::now();
        link.update(up_at(t, 10, 10));
        EXPECT_LT(Clock::now() - before, std::chrono::milliseconds(1000));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(link.rotator_status(), "ROT --");
    EXPECT_EQ(count_containing(link.take_messages(), "no reply within 2.5 s"), 1);
}

TEST(LinkFakeDaemon, InteractiveCommandsFlowWithoutWaiting) {
    FakeDaemon rot, rig;
    LinkConfig cfg;
    cfg.rotator = rot.endpoint();
    cfg.radio = rig.endpoint();
    cfg.downlink_hz = 145'800'000;
    HamlibLink link(cfg);
    // The first steps connect, and the radio waits for the answer to \chk_vfo.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((starting_with(rot.lines(), 'P').empty() || rig.lines().size() < 2) &&
           std::chrono::steady_clock::now() < deadline) {
        link.update(up_at(0, 100, 30, 7.0));
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(starting_with(rot.lines(), 'P'), (std::vector<std::string>{"P 100.00 30.00"}));
    ASSERT_EQ(rig.lines(), (std::vector<std::string>{"\\chk_vfo", "F 145796596"}));
    // 30 s of tracking at ten steps a second.
    for (int i = 1; i <= 300; ++i) {
        link.update(up_at(i * 0.1, 100 + i * 0.5, 30, 7.0 - i * 0.01));
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // What is still queued goes out at the next steps.
    EXPECT_TRUE(test::wait_until([&] {
        link.update(up_at(30, 250, 30, 4.0));
        const auto p = starting_with(rot.lines(), 'P');
        return !p.empty() && p.back() == "P 250.00 30.00";
    }));
    // Once a second, 5 degrees apart. A fake daemon held up by a busy
    // machine for more than four commands may see some merged into the
    // next: never out of order, never more often.
    const auto p = starting_with(rot.lines(), 'P');
    EXPECT_GE(p.size(), 20u);
    EXPECT_LE(p.size(), 31u);
    double last = 95;
    for (const std::string& line : p) {
        double az = 0, el = 0;
        ASSERT_EQ(std::sscanf(line.c_str(), "P %lf %lf", &az, &el), 2) << line;
        EXPECT_EQ(el, 30);
        EXPECT_GE(az - last, 5 - 1e-9) << line;
        EXPECT_EQ(std::fmod(az - 100, 5), 0) << line;
        last = az;
    }
    // Each step changes the frequency by about 5 Hz, and the radio follows
    // (at every step, unless the fake daemon is held up).
    EXPECT_GE(starting_with(rig.lines(), 'F').size(), 30u);
    EXPECT_EQ(link.rotator_status().substr(0, 4), "ROT ");
    EXPECT_EQ(link.radio_status(), "RIG ok");
    EXPECT_EQ(count_containing(link.take_messages(), "lost"), 0);
}

// Nothing listens: attempts at 0, 1, 3, 7, 15, 31 s, then every 30 s, on
// the tracking clock.
TEST(LinkFakeDaemon, BackoffDoublesUpToThirtySeconds) {
    LinkConfig cfg = test::scripted_config();
    cfg.rotator = Endpoint{"127.0.0.1", test::free_port()};
    HamlibLink link(cfg);
    std::vector<std::pair<double, std::string>> retries;
    for (double t = 1000; t <= 1200; t += 0.25) {
        link.update(up_at(t, 10, 10));
        for (const std::string& m : link.take_messages()) {
            const size_t at = m.find("retrying in ");
            ASSERT_NE(at, std::string::npos) << m;
            retries.emplace_back(t - 1000, m.substr(at));
        }
        EXPECT_EQ(link.rotator_status(), "ROT --");
    }
    const std::vector<std::pair<double, std::string>> want = {
        {0, "retrying in 1 s"},    {1, "retrying in 2 s"},    {3, "retrying in 4 s"},
        {7, "retrying in 8 s"},    {15, "retrying in 16 s"},  {31, "retrying in 30 s"},
        {61, "retrying in 30 s"},  {91, "retrying in 30 s"},  {121, "retrying in 30 s"},
        {151, "retrying in 30 s"}, {181, "retrying in 30 s"},
    };
    EXPECT_EQ(retries, want);
}

// A \dump_state answer that never says "done" (a daemon of another
// protocol version) is taken as it stands after the reply timeout: the
// connection stays, and without limits in it the default ones are used.
TEST(LinkFakeDaemon, StateWithoutDoneIsTakenAsItStands) {
    FakeDaemon rot([](const std::string& line) -> std::optional<std::string> {
        if (line == "\\dump_state") return "0\n1";
        if (line == "p") return "10.00\n10.00";
        return "RPRT 0";
    });
    LinkConfig cfg = test::scripted_config();
    cfg.rotator = rot.endpoint();
    cfg.timeouts.reply_ms = 300;
    HamlibLink link(cfg);
    link.update(up_at(0, 10, 10));
    EXPECT_EQ(rot.lines(), (std::vector<std::string>{"\\dump_state", "P 10.00 10.00", "p"}));
    EXPECT_EQ(link.rotator_status(), "ROT 10.0/10.0 TO 10.0/10.0");
    const auto messages = link.take_messages();
    EXPECT_EQ(count_containing(messages, "lost"), 0) << ::testing::PrintToString(messages);
    EXPECT_EQ(count_containing(messages, "gives no limits of its own; using 0:360:90"), 1)
        << ::testing::PrintToString(messages);
}

// Steps with nothing to follow keep both connections; the rotator is
// parked with a park position and otherwise left where it is, the radio
// is told nothing.
TEST(LinkFakeDaemon, IdleConnectsAndParks) {
    struct Case {
        const char* name;
        std::optional<AzEl> park;
        std::vector<std::string> rotator_lines;
    } cases[] = {
        {"park", AzEl{180, 45}, {"\\dump_state", "P 180.00 45.00", "p", "p", "p"}},
        {"no park", std::nullopt, {"\\dump_state", "p", "p", "p"}},
    };
    for (const Case& c : cases) {
        FakeDaemon rot, rig;
        LinkConfig cfg = test::scripted_config();
        cfg.rotator = rot.endpoint();
        cfg.radio = rig.endpoint();
        cfg.park = c.park;
        cfg.downlink_hz = 145'800'000;
        HamlibLink link(cfg);
        for (double t = 0; t < 3; t += 0.5) link.idle(t);
        EXPECT_EQ(rot.lines(), c.rotator_lines) << c.name;
        EXPECT_EQ(rig.lines(), (std::vector<std::string>{"\\chk_vfo"})) << c.name;
        EXPECT_EQ(link.radio_status(), "RIG ok") << c.name;
        EXPECT_NE(link.rotator_status(), "ROT --") << c.name;
    }
}

// The radio's nominal frequencies from the options and the transmitter:
// a linear transponder's uplink follows its downlink, a downlink outside
// the passband gives way to its centre, an ordinary transmitter gives its
// frequencies where the options give none.
TEST(RadioPlan, FromOptionsAndTransmitter) {
    Transmitter linear;
    linear.description = "U/V";
    linear.invert = true;
    linear.uplink_low_hz = 435'120'000;
    linear.uplink_high_hz = 435'150'000;
    linear.downlink_low_hz = 145'880'000;
    linear.downlink_high_hz = 145'910'000;
    Transmitter fm;
    fm.description = "FM";
    fm.uplink_low_hz = 145'990'000;
    fm.downlink_low_hz = 437'800'000;
    struct Case {
        const char* name;
        int64_t downlink, uplink;
        std::optional<Transmitter> t;
        int64_t down, up;
        bool beacon;
        const char* note;
    } cases[] = {
        {"options alone", 145'800'000, 435'300'000, std::nullopt, 145'800'000, 435'300'000, false, nullptr},
        {"nothing: the beacon", 0, 0, std::nullopt, 0, 0, true, nullptr},
        {"linear: centre", 0, 0, linear, 145'895'000, 435'135'000, false, nullptr},
        {"linear: the passband's low edge", 145'880'000, 0, linear, 145'880'000, 435'150'000, false, nullptr},
        {"linear: the high edge", 145'910'000, 0, linear, 145'910'000, 435'120'000, false, nullptr},
        {"linear: outside", 145'950'000, 0, linear, 145'895'000, 435'135'000, false,
         "--downlink 145.950000 MHz lies outside the passband of transmitter 'U/V' (145.880000 MHz to "
         "145.910000 MHz); tuning its centre"},
        {"linear: --uplink left out", 0, 435'300'000, linear, 145'895'000, 435'135'000, false,
         "--uplink left out: the uplink of transmitter 'U/V' follows the downlink"},
        {"FM transmitter", 0, 0, fm, 437'800'000, 145'990'000, false, nullptr},
        {"FM transmitter, --downlink wins", 437'805'000, 0, fm, 437'805'000, 145'990'000, false, nullptr},
    };
    for (const Case& c : cases) {
        LinkConfig cfg;
        cfg.downlink_hz = c.downlink;
        cfg.uplink_hz = c.uplink;
        cfg.transmitter = c.t;
        const RadioPlan p = plan_radio(cfg);
        EXPECT_EQ(p.downlink_hz, c.down) << c.name;
        EXPECT_EQ(p.uplink_hz, c.up) << c.name;
        EXPECT_EQ(p.beacon, c.beacon) << c.name;
        EXPECT_EQ(p.notes, c.note ? std::vector<std::string>{c.note} : std::vector<std::string>{}) << c.name;
    }
}

TEST(LinkFakeDaemon, NoDevicesNoStatus) {
    HamlibLink link(LinkConfig{});
    link.update(up_at(0, 10, 10));
    EXPECT_EQ(link.rotator_status(), "");
    EXPECT_EQ(link.radio_status(), "");
    EXPECT_TRUE(link.take_messages().empty());
}

}  // namespace
}  // namespace zorp::link
