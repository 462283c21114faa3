// The link against daemons that misbehave: floods of lines or of bytes
// without a newline, replies that would write to the terminal, a rotator
// that never gets where it is sent, frequencies no radio should be told.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>

#include "daemon_fixture.h"
#include "link/hamlib_link.h"

namespace zorp::link {
namespace {

using test::FakeDaemon;
using test::FloodDaemon;
using Clock = std::chrono::steady_clock;

LinkReading up_at(double t, double az, double el, double rr = 0) {
    LinkReading r;
    r.clock_s = t;
    r.az_deg = az;
    r.el_deg = el;
    r.range_rate_km_s = rr;
    r.up = true;
    return r;
}

int count_containing(const std::vector<std::string>& messages, const std::string& piece) {
    return int(std::count_if(messages.begin(), messages.end(),
                             [&](const std::string& m) { return m.find(piece) != std::string::npos; }));
}

// The process's peak resident memory so far, KiB (VmHWM).
long peak_rss_kib() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

// Steps the link (not scripted: nothing waits) for `real_ms` of real time,
// the tracking clock 0.1 s a step; the longest step and the messages.
struct StepsRun {
    Clock::duration longest{};
    std::vector<std::string> messages;
    double clock = 0;
};
StepsRun run_for(HamlibLink& link, int real_ms) {
    StepsRun run;
    const auto end = Clock::now() + std::chrono::milliseconds(real_ms);
    while (Clock::now() < end) {
        const auto before = Clock::now();
        link.update(up_at(run.clock, 100, 20));
        run.longest = std::max(run.longest, Clock::now() - before);
        for (std::string& m : link.take_messages()) run.messages.push_back(std::move(m));
        run.clock += 0.1;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return run;
}

// Floods: 2 MiB of empty lines at each connection, or bytes without a
// newline as fast as the link takes them. Each step reads a bounded amount
// in time proportional to it (the screens go on), memory stays small, the
// connection is dropped, said once, and tried again.
TEST(LinkHostileDaemon, FloodsCostBoundedTimeAndMemory) {
    struct Case {
        const char* name;
        std::string opening;
        bool forever;
        const char* reported;
    } cases[] = {
        {"2 MiB of empty lines", std::string(2 << 20, '\n'), false, "a reply of more than 200 lines"},
        {"bytes without a newline", std::string(64 << 10, 'x'), true, "a reply line longer than 64 KiB"},
    };
    for (const Case& c : cases) {
        FloodDaemon rot(c.opening, c.forever);
        LinkConfig cfg;
        cfg.rotator = rot.endpoint();
        HamlibLink link(cfg);
        const long rss_before = peak_rss_kib();
        // 3.5 s of real time: 35 s of tracking clock, enough for retries
        // after 1, 2, 4, 8 and 16 s.
        const StepsRun run = run_for(link, 3500);
        const long rss_growth = peak_rss_kib() - rss_before;
        EXPECT_LT(run.longest, std::chrono::milliseconds(500)) << c.name;
        EXPECT_GE(rot.connections(), 3) << c.name << ::testing::PrintToString(run.messages);
        EXPECT_EQ(count_containing(run.messages, c.reported), 1) << c.name << ::testing::PrintToString(run.messages);
        EXPECT_EQ(count_containing(run.messages, "connection lost"), 1) << c.name;
        if (rss_before > 0) {
            EXPECT_LT(rss_growth, 16 * 1024) << c.name << ": " << rss_growth << " KiB more";
        }
        EXPECT_GT(rot.bytes_sent(), uint64_t(2) << 20) << c.name;
    }
}

// A reply quoted in a message: its control characters become '?' (no
// escape sequence reaches the terminal), and it is cut to 80 characters.
TEST(LinkHostileDaemon, QuotedRepliesArePrintableAndShort) {
    struct Case {
        const char* name;
        std::string reply;
        std::string quoted;  // as the message shows it
    } cases[] = {
        {"escape sequences", "\x1b]0;owned\x07\x1b[2J", "unexpected reply '?]0;owned??[2J'"},
        {"long", std::string(5000, 'A'), "unexpected reply '" + std::string(80, 'A') + "...'"},
        {"long report", "RPRT -1" + std::string(3000, ' ') + "x", "unexpected reply 'RPRT -1     "},
    };
    for (const Case& c : cases) {
        FakeDaemon rot([&](const std::string& line) -> std::optional<std::string> {
            if (line == "\\dump_state" || line == "p") return "RPRT -4";
            return c.reply;
        });
        LinkConfig cfg = test::scripted_config();
        cfg.rotator = rot.endpoint();
        HamlibLink link(cfg);
        std::vector<std::string> messages;
        for (int i = 0; i < 5; ++i) {
            link.update(up_at(i, 100 + 5 * i, 20));
            for (std::string& m : link.take_messages()) messages.push_back(std::move(m));
        }
        const int refused = count_containing(messages, "refused");
        EXPECT_EQ(refused, 2) << c.name << ::testing::PrintToString(messages);  // P and p, once each
        EXPECT_EQ(count_containing(messages, c.quoted), 1) << c.name << ::testing::PrintToString(messages);
        for (const std::string& m : messages) {
            EXPECT_LT(m.size(), 300u) << c.name;
            EXPECT_TRUE(std::none_of(m.begin(), m.end(), [](char ch) { return (unsigned char)ch < 0x20 || ch == 0x7f; }))
                << c.name << ": " << m;
        }
    }
}

// A rotator that turns 8 degrees a second towards where it was sent,
// reading back each step: a slow one on a long slew.
FakeDaemon::Answer slow_rotator() {
    auto at = std::make_shared<std::pair<double, double>>(0, 0);      // where it points
    auto to = std::make_shared<std::pair<double, double>>(0, 0);      // where it was sent
    return [at, to](const std::string& line) -> std::optional<std::string> {
        if (line == "\\dump_state") return "RPRT -4";
        if (line.rfind("P ", 0) == 0) {
            std::sscanf(line.c_str(), "P %lf %lf", &to->first, &to->second);
            return "RPRT 0";
        }
        if (line == "p") {
            const auto step = [](double from, double target) {
                return from + std::clamp(target - from, -8.0, 8.0);
            };
            *at = {step(at->first, to->first), step(at->second, to->second)};
            char buf[64];
            std::snprintf(buf, sizeof buf, "%.2f\n%.2f", at->first, at->second);
            return std::string(buf);
        }
        return "RPRT 0";
    };
}

// A rotator that reports a position short of where it was sent: reported
// once when it has not moved there in time, "STUCK" on the status row while
// it stays so; one that gets there, or is still turning there however
// slowly, is never reported.
TEST(LinkHostileDaemon, StuckRotatorReportedOnce) {
    enum class Kind { Stuck, Obliging, Slow };
    struct Case {
        const char* name;
        Kind kind;
    } cases[] = {{"stuck at 0/0", Kind::Stuck}, {"obliging", Kind::Obliging}, {"slow, still turning", Kind::Slow}};
    for (const Case& c : cases) {
        FakeDaemon rot(c.kind == Kind::Obliging ? FakeDaemon::obliging()
                       : c.kind == Kind::Slow   ? slow_rotator()
                                                : [](const std::string& line) -> std::optional<std::string> {
                                                      if (line == "\\dump_state") return "RPRT -4";
                                                      if (line == "p") return "0.00\n0.00";
                                                      return "RPRT 0";
                                                  });
        LinkConfig cfg = test::scripted_config();
        cfg.rotator = rot.endpoint();
        cfg.stuck_after_s = 0.3;
        HamlibLink link(cfg);
        std::vector<std::string> messages;
        std::vector<std::string> statuses;
        for (int i = 0; i < 12; ++i) {
            link.update(up_at(i, 100 + 3 * i, 20));  // a new position each second
            for (std::string& m : link.take_messages()) messages.push_back(std::move(m));
            statuses.push_back(link.rotator_status());
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        switch (c.kind) {
            case Kind::Obliging:
                EXPECT_EQ(count_containing(messages, "stuck"), 0) << c.name << ::testing::PrintToString(messages);
                EXPECT_EQ(statuses.back(), "ROT 133.0/20.0 TO 133.0/20.0") << c.name;
                break;
            case Kind::Slow:
                // 1.2 s of turning, four times the time allowed, and still
                // short of 133: on its way, not stuck.
                EXPECT_EQ(count_containing(messages, "stuck"), 0) << c.name << ::testing::PrintToString(messages);
                EXPECT_EQ(statuses.back().find("STUCK"), std::string::npos) << c.name << ": " << statuses.back();
                EXPECT_EQ(statuses.back().rfind("ROT ", 0), 0u) << c.name << ": " << statuses.back();
                EXPECT_NE(statuses.back().find(" TO 133.0/20.0"), std::string::npos) << c.name << ": " << statuses.back();
                EXPECT_NE(statuses.back(), "ROT 133.0/20.0 TO 133.0/20.0") << c.name << ": it was to lag behind";
                break;
            case Kind::Stuck:
                EXPECT_EQ(count_containing(messages, "stuck or without power"), 1)
                    << c.name << ::testing::PrintToString(messages);
                EXPECT_EQ(count_containing(messages, "it reports 0.00/0.00"), 1) << ::testing::PrintToString(messages);
                EXPECT_EQ(statuses.front(), "ROT 0.0/0.0 TO 100.0/20.0") << c.name;
                EXPECT_EQ(statuses.back(), "ROT 0.0/0.0 TO 133.0/20.0 STUCK") << c.name;
                break;
        }
    }
}

// The radio is never told a frequency outside what --downlink accepts
// (more than 0, at most 300,000 MHz): the beacon of a satellite as the
// prediction dialogue may hold it (any whole number of MHz), a Doppler
// shift past the top, a transmitter list's nonsense.
TEST(LinkHostileDaemon, FrequenciesStayInRange) {
    struct Case {
        const char* name;
        int64_t downlink_hz, uplink_hz, beacon_hz;
        std::optional<Transmitter> transmitter;
        double rr;
        std::vector<std::string> sent;  // after \chk_vfo
        const char* reported;
    };
    Transmitter far;
    far.description = "bad uplink";
    far.downlink_low_hz = 145.9e6;
    far.uplink_low_hz = 5e14;
    const Case cases[] = {
        {"beacon of 2147483647 MHz", 0, 0, int64_t(2147483647) * 1'000'000, std::nullopt, 0, {},
         "the downlink 2147483647.000000 MHz is outside 0 to 300000 MHz"},
        {"beacon of 145 MHz", 0, 0, 145'000'000, std::nullopt, 0, {"F 145000000"}, nullptr},
        {"top of the range, approaching", 300'000'000'000, 0, 0, std::nullopt, -1.0, {},
         "is outside 0 to 300000 MHz"},
        {"top of the range, receding", 300'000'000'000, 0, 0, std::nullopt, 1.0, {"F 299998999308"}, nullptr},
        {"transmitter's uplink beyond", 0, 0, 0, far, 0, {"F 145900000"},
         "uplink 500000000.000000 MHz is outside 0 to 300000 MHz; not tuned"},
    };
    for (const Case& c : cases) {
        FakeDaemon rig;
        LinkConfig cfg = test::scripted_config();
        cfg.radio = rig.endpoint();
        cfg.downlink_hz = c.downlink_hz;
        cfg.uplink_hz = c.uplink_hz;
        cfg.transmitter = c.transmitter;
        HamlibLink link(cfg);
        std::vector<std::string> messages;
        for (int i = 0; i < 5; ++i) {
            LinkReading r = up_at(i * 0.5, 100, 20, c.rr);
            r.beacon_hz = c.beacon_hz;
            link.update(r);
            for (std::string& m : link.take_messages()) messages.push_back(std::move(m));
        }
        auto lines = rig.lines();
        ASSERT_FALSE(lines.empty()) << c.name;
        EXPECT_EQ(lines.front(), "\\chk_vfo") << c.name;
        lines.erase(lines.begin());
        EXPECT_EQ(lines, c.sent) << c.name;
        if (c.reported) {
            EXPECT_EQ(count_containing(messages, c.reported), 1) << c.name << ::testing::PrintToString(messages);
        } else {
            EXPECT_EQ(count_containing(messages, "outside"), 0) << c.name << ::testing::PrintToString(messages);
        }
    }
}

}  // namespace
}  // namespace zorp::link
