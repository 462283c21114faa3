/*
 * Table-driven checks of the parsers that turn option text into an endpoint, rotator limits, a
 * pointing threshold, a park position and a frequency in Hz. Each parser returns whether it
 * accepted the text and hands back the value and an error message through references. The loops
 * start the value from a sentinel, so one comparison shows both that accepted text is stored
 * exactly and that refused text leaves the caller's value alone. Refused rows also look for a
 * piece of the message, so rewording a message can fail a test here.
 */
#include "link/link_options.h"

#include <gtest/gtest.h>

namespace zorp::link {
namespace {

TEST(LinkOptions, Endpoints) {
    struct Case {
        const char* text;
        bool ok;
        // For accepted rows this is the host without its brackets: "[::1]:4533" gives "::1".
        // Brackets are required because an address such as "::1:4533" doesn't show where the port
        // begins.
        const char* host;  // or a piece of the message
        uint16_t port;
    } cases[] = {
        {"localhost:4533", true, "localhost", 4533},
        {"127.0.0.1:4532", true, "127.0.0.1", 4532},
        {"rotor-1.example.org:1", true, "rotor-1.example.org", 1},
        {"[::1]:4533", true, "::1", 4533},
        {"[fe80::1:2]:65535", true, "fe80::1:2", 65535},
        {"shack", true, "shack", 4533},  // the default port
        {"[::1]", true, "::1", 4533},
        {"::1", false, "brackets", 0},
        {"::1:4533", false, "brackets", 0},
        {"[::1", false, "]", 0},
        {"[::1]4533", false, ":PORT", 0},
        {"[nothost]:4533", false, "not an IPv6", 0},
        {"host:0", false, "1 to 65535", 0},
        {"host:65536", false, "1 to 65535", 0},
        {"host:", false, "1 to 65535", 0},
        {"host:45x", false, "1 to 65535", 0},
        {"host:-1", false, "1 to 65535", 0},
        {":4533", false, "HOST:PORT", 0},
        {"", false, "HOST:PORT", 0},
        {"my host:4533", false, "HOST:PORT", 0},
    };
    for (const Case& c : cases) {
        Endpoint e{"unchanged", 7};
        std::string error;
        EXPECT_EQ(parse_endpoint(c.text, kRotctldPort, e, error), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(e.host, c.host) << c.text;
            EXPECT_EQ(e.port, c.port) << c.text;
            // The parser must not write to the error on success; the string was empty before the
            // call.
            EXPECT_TRUE(error.empty());
        } else {
            EXPECT_EQ(e, (Endpoint{"unchanged", 7})) << c.text;
            EXPECT_NE(error.find(c.host), std::string::npos) << c.text << ": " << error;
            EXPECT_NE(error.find(c.text), std::string::npos) << "the message quotes the value: " << error;
        }
    }
    // The way back from host and port to text: brackets return only for a host with colons, so the
    // result can be parsed again, as the "[::1]:4533" row shows.
    EXPECT_EQ((Endpoint{"::1", 4533}).text(), "[::1]:4533");
    EXPECT_EQ((Endpoint{"127.0.0.1", 4532}).text(), "127.0.0.1:4532");
}

// The span between the first two numbers may reach 720 degrees (-180 to 540), but each end has a
// bound too: "-400:0:90" covers only 400 degrees and is still refused. The third number runs from
// 0 to 180. Only plain decimals count, so "3.6e2" is refused although it equals 360.
TEST(LinkOptions, RotatorLimits) {
    struct Case {
        const char* text;
        bool ok;
        RotatorLimits want;
    } cases[] = {
        {"0:360:90", true, {0, 360, 90}},
        {"-180:540:90", true, {-180, 540, 90}},
        {"0:450:90", true, {0, 450, 90}},
        {"0:360:180", true, {0, 360, 180}},
        {"-90.5:269.5:0", true, {-90.5, 269.5, 0}},
        {"0:360", false, {}},
        {"0:360:90:1", false, {}},
        {"360:0:90", false, {}},       // AZMAX below AZMIN
        {"0:0.5:90", false, {}},       // less than 1 degree of travel
        {"-360:720:90", false, {}},    // 1080 degrees
        {"-400:0:90", false, {}},
        {"0:360:181", false, {}},
        {"0:360:-1", false, {}},
        {"0:3.6e2:90", false, {}},
        {"0:360:nan", false, {}},
        {" 0:360:90", false, {}},
        {"0,5:360:90", false, {}},
    };
    for (const Case& c : cases) {
        RotatorLimits l{1, 2, 3};
        std::string error;
        EXPECT_EQ(parse_rotator_limits(c.text, l, error), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(l, c.want) << c.text;
        } else {
            EXPECT_EQ(l, (RotatorLimits{1, 2, 3})) << c.text;
            EXPECT_NE(error.find("rotator limits"), std::string::npos) << error;
        }
    }
}

// The threshold must be above 0 and at most 90. A park azimuth may be negative, while its
// elevation may not, and 181 is too high.
TEST(LinkOptions, ThresholdAndPark) {
    struct T {
        const char* text;
        bool ok;
        double want;
    } thresholds[] = {{"2", true, 2}, {"0.5", true, 0.5}, {"90", true, 90}, {"0", false, 0},
                      {"-1", false, 0}, {"91", false, 0}, {"2deg", false, 0}, {"", false, 0}};
    for (const T& c : thresholds) {
        double v = -7;
        std::string error;
        EXPECT_EQ(parse_rotator_threshold(c.text, v, error), c.ok) << c.text;
        // Exact comparison of doubles works here because the accepted values, such as 0.5, have
        // exact binary forms.
        EXPECT_EQ(v, c.ok ? c.want : -7) << c.text;
        if (!c.ok) {
            EXPECT_NE(error.find("threshold"), std::string::npos);
        }
    }
    struct P {
        const char* text;
        bool ok;
        AzEl want;
    } parks[] = {{"180:0", true, {180, 0}}, {"0:90", true, {0, 90}},  {"-90:10.5", true, {-90, 10.5}},
                 {"180", false, {}},        {"180:-1", false, {}},    {"180:181", false, {}},
                 {"800:0", false, {}},      {"a:b", false, {}},       {"180:0:0", false, {}}};
    for (const P& c : parks) {
        AzEl v{-1, -1};
        std::string error;
        EXPECT_EQ(parse_park(c.text, v, error), c.ok) << c.text;
        EXPECT_EQ(v, c.ok ? c.want : (AzEl{-1, -1})) << c.text;
        if (!c.ok) {
            EXPECT_NE(error.find("park"), std::string::npos);
        }
    }
}

// A nonzero digit past the sixth decimal is refused, not rounded, since the result is whole Hz.
// "99999999999999999999" is too large for int64_t even before scaling to Hz, so it must end in the
// range message and not in a wrapped number.
TEST(LinkOptions, FrequenciesAreReadDigitByDigit) {
    struct Case {
        const char* text;
        bool ok;
        int64_t hz;
        const char* why;  // a piece of the message
    } cases[] = {
        // Values whose product with 1e6 in binary floating point is not the
        // whole number (145.8 * 1e6 and friends), read exactly here.
        {"145.800", true, 145'800'000, ""},
        {"145.8", true, 145'800'000, ""},
        {"435.300", true, 435'300'000, ""},
        {"437.3", true, 437'300'000, ""},
        {"145.825", true, 145'825'000, ""},
        {"2401.2", true, 2'401'200'000, ""},
        {"10368.125", true, 10'368'125'000, ""},
        {"0.000001", true, 1, ""},
        {"145.9999995000", false, 0, "six decimals"},
        {"145.800000000", true, 145'800'000, ""},  // zeros past 1 Hz are fine
        {"145.8000001", false, 0, "six decimals"},
        {"300000", true, 300'000'000'000, ""},
        {"300000.000001", false, 0, "300000"},
        {"99999999999999999999", false, 0, "300000"},
        {"0", false, 0, "more than 0"},
        {"0.0000000", false, 0, "more than 0"},
        {"-145.8", false, 0, "MHz"},
        {"+145.8", false, 0, "MHz"},
        {"145.", false, 0, "digits after"},
        {".5", false, 0, "MHz"},
        {"1.4e2", false, 0, "MHz"},
        {"145,800", false, 0, "MHz"},
        {"145.8 ", false, 0, "MHz"},
        {"", false, 0, "MHz"},
    };
    for (const Case& c : cases) {
        // No accepted text can yield -1, as a frequency must be more than 0.
        int64_t hz = -1;
        std::string error;
        EXPECT_EQ(parse_frequency_mhz(c.text, hz, error), c.ok) << c.text;
        EXPECT_EQ(hz, c.ok ? c.hz : -1) << c.text;
        if (!c.ok) {
            EXPECT_NE(error.find(c.why), std::string::npos) << c.text << ": " << error;
        }
    }
}

}  // namespace
}  // namespace zorp::link
