// A satellite's transmitter or transponder, as the public transmitter
// database lists it: frequencies in Hz (0 where the list gives none).
#pragma once
#include <cstdint>
#include <string>

namespace zorp {

struct Transmitter {
    std::string uuid;
    std::string description;
    bool alive = false;
    std::string type;    // "Transmitter", "Transceiver", "Transponder"
    std::string mode;    // "FM", "USB", "CW", ...
    std::string status;  // "active", "inactive", "invalid"
    bool invert = false;  // an inverting linear transponder
    int64_t norad_cat_id = 0;
    double uplink_low_hz = 0, uplink_high_hz = 0;
    double downlink_low_hz = 0, downlink_high_hz = 0;

    bool has_downlink() const { return downlink_low_hz > 0; }
    bool has_uplink() const { return uplink_low_hz > 0; }
    // A linear transponder: a downlink passband with an uplink passband.
    bool is_linear() const {
        return downlink_high_hz > downlink_low_hz && uplink_high_hz > uplink_low_hz;
    }
};

}  // namespace zorp
