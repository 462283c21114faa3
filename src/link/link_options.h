// Values of the rotator and radio options, and their parsers.
//
// Every parser reads the whole text (no leading or trailing blanks, no
// locale: the decimal separator is always '.'), leaves `out` alone and puts
// a one-line reason in `error` when the text is not a valid value.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace zorp::link {

// Where a hamlib daemon listens. `host` is a name or a numeric address
// (an IPv6 address without its brackets).
struct Endpoint {
    std::string host;
    uint16_t port = 0;
    // "host:port", with brackets round an IPv6 address: "[::1]:4533".
    std::string text() const;
    friend bool operator==(const Endpoint&, const Endpoint&) = default;
};

inline constexpr uint16_t kRotctldPort = 4533;
inline constexpr uint16_t kRigctldPort = 4532;

// The travel of the rotator: azimuth from az_min to az_max (degrees, the
// range may be wider than 360, e.g. -180:540 or 0:450), elevation from 0 to
// el_max (90 for an ordinary rotator, 180 for one that can flip over).
struct RotatorLimits {
    double az_min = 0;
    double az_max = 360;
    double el_max = 90;
    friend bool operator==(const RotatorLimits&, const RotatorLimits&) = default;
};

struct AzEl {
    double az = 0;
    double el = 0;
    friend bool operator==(const AzEl&, const AzEl&) = default;
};

// "HOST:PORT", "HOST" (the default port), "[IPV6]:PORT" or "[IPV6]".
// HOST is a host name or a dotted IPv4 address; an IPv6 address must be in
// brackets. PORT is 1 to 65535.
bool parse_endpoint(std::string_view text, uint16_t default_port, Endpoint& out, std::string& error);

// --rotator-limits AZMIN:AZMAX:ELMAX, e.g. "0:360:90" (the default),
// "-180:540:90", "0:360:180". -360 <= AZMIN < AZMAX <= 720, at most 720
// degrees of travel, at least 1; 0 <= ELMAX <= 180.
bool parse_rotator_limits(std::string_view text, RotatorLimits& out, std::string& error);

// --rotator-threshold DEG: more than 0 and at most 90 (the default is 2).
bool parse_rotator_threshold(std::string_view text, double& out, std::string& error);

// --park AZ:EL: -360 <= AZ <= 720, 0 <= EL <= 180.
bool parse_park(std::string_view text, AzEl& out, std::string& error);

// --downlink MHZ / --uplink MHZ: a decimal number of MHz ("145.800",
// "435", "10368.125") read digit by digit into whole Hz, so 145.800 is
// exactly 145800000. At most six decimals that are not zero (1 Hz); more
// than 0 and at most 300000 MHz.
bool parse_frequency_mhz(std::string_view text, int64_t& out_hz, std::string& error);

// The frequencies the radio is ever told: those --downlink accepts.
inline constexpr int64_t kMaxFrequencyHz = int64_t(300'000) * 1'000'000;
inline bool frequency_in_range(int64_t hz) { return hz > 0 && hz <= kMaxFrequencyHz; }

}  // namespace zorp::link
