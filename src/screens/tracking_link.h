// The antenna rotator and radio that real-time tracking may drive. The
// screens hand the link the followed satellite and the tracking clock at a
// fixed rate, apart from the round robin over the catalogue, and show the
// link's state; what is sent, and how, is the link's own business.
#pragma once
#include <string>

#include "core/propagator.h"

namespace zorp {

struct Satellite;

// The followed satellite at a reading of the tracking clock: the link works
// out its own look angles at that moment (one propagation, as `look` does).
struct FollowedReading {
    const Satellite* sat;     // none: nothing is followed (the link still keeps its connections)
    const Observer& station;  // WGS-84
    UtcTime now;              // the tracking clock in UTC
};

// How often the rotator and radio are updated, seconds of the tracking
// clock, whatever the number of satellites and however fast the screen paints.
inline constexpr double kLinkUpdateSeconds = 0.25;

class TrackingLink {
public:
    virtual ~TrackingLink() = default;
    // Real-time tracking begins.
    virtual void start() = 0;
    // At most every kLinkUpdateSeconds of the tracking clock (the screens see to it).
    virtual void update(const FollowedReading& reading) = 0;
    // The state the screens show, e.g. "ROT ok  RIG --"; always as wide.
    virtual std::string status_text() const = 0;
    // Tracking ends (any way out): the rotator is parked when asked, the
    // connections closed. Safe to call more than once.
    virtual void stop() noexcept = 0;
};

}  // namespace zorp
